#pragma once

#include "support/fake_vendor_server.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelmar::testing {

// Google's token endpoint and the Drive v3 calls of the backup, faked on 127.0.0.1 over
// TLS from the test authority. Files, their revisions and the trash live in memory, so
// several simulated machines can share one server. Every request is checked against the
// exact form the client must send; deviations are collected in problems(). As Drive v3
// does, a file has a "version" that grows with every change and a "headRevisionId"
// that changes with every new content, and an update is never conditional (If-Match
// headers are not looked at).
class FakeGoogleServer final {
public:
    using Request = FakeVendorServer::Request;

    struct File final {
        QString id;
        QString name;
        QMap<QString, QString> appProperties;
        QByteArray content;
        int revision = 1;     // content revisions: headRevisionId names the latest
        qint64 version = 1;   // grows with every change, as Drive's "version" does
        qint64 modifiedSecond = 0; // the server's own clock, one tick per write
        bool trashed = false;
        bool deletedForGood = false;   // gone from the trash: every request for it answers 404
        bool listsModifiedTime = true; // false: listings leave modifiedTime out
        // Listings lag behind writes: the file is listed from this many Drive requests on,
        // and no longer listed once its trashing is seen (see setListingLag).
        qint64 listedFrom = 0;
        qint64 unlistedFrom = 0;
        // When it was created and trashed, in Drive requests served (for listings that
        // lag per client, see setListingDelay).
        qint64 createdAtRequest = 0;
        std::optional<qint64> trashedAtRequest;
        // A generated file's content is made as it is sent and never held: `content`, then
        // `generatedFill` over and over, `generatedSize` bytes in all (0: the content is
        // `content` itself).
        qint64 generatedSize = 0;
        QByteArray generatedFill = QByteArrayLiteral(" ");
        std::optional<qint64> listedSize; // the size listings give, when it is not the real one
        bool announcesLength = true;      // false: downloads send no Content-Length and close at the end
        qint64 sendsPerSecond = 0;        // at most this many bytes a second (0: as fast as taken)
    };

    // A pending sign-in the fake consent page granted: the code the redirect carries and
    // the challenge it was asked with.
    struct Grant final {
        QString code;
        QString codeChallenge;
        QString redirectURI;
    };

    // TLS from the test authority, or plain HTTP on the loopback address, which the
    // client accepts too (for benchmarks in release builds, which trust no test root).
    enum class Transport { tls, plainLoopback };

    explicit FakeGoogleServer(Transport transport = Transport::tls);
    ~FakeGoogleServer();

    // https://127.0.0.1:<port> (http:// without TLS)
    QUrl origin() const;
    QUrl tokenEndpoint() const;
    QUrl authorizationEndpoint() const;
    QUrl revocationEndpoint() const;
    static inline const QString clientID = QStringLiteral("test-client.apps.example");

    // An access token the Drive calls accept (as if issued by a sign-in).
    void acceptAccessToken(const QString& token);
    // Ends an access token before its time (a password change, a revoked session):
    // Drive calls with it get 401 from now on.
    void revokeAccessToken(const QString& token);
    // Accepts one authorization code for the given challenge and redirect address; the
    // exchange answers with these tokens (no refresh token when it is empty).
    void grant(const Grant& grant, const QString& accessToken, const QString& refreshToken, qint64 expiresIn = 3600);
    // Refresh requests with this refresh token answer with a new access token.
    void acceptRefreshToken(const QString& refreshToken, const QString& nextAccessToken, qint64 expiresIn = 3600,
                            const QString& rotatedRefreshToken = {});
    void setAccountEmail(const QString& email, const QString& usageInDrive);
    // The address "about" names for one access token (another account's sign-in).
    void setAccountEmailFor(const QString& accessToken, const QString& email);
    // The tokens given back at the revocation endpoint, in order; a revoked refresh
    // token no longer refreshes.
    QStringList revokedTokens() const;

    // Answers the next Drive request (after serving `servedFirst` others) with this
    // status and body instead of serving it; `times` requests in a row fail so.
    void failNextDriveRequest(int status, const QByteArray& body, int servedFirst = 0, int times = 1);
    // Every trash request is answered with this status and body instead (status 0 ends it).
    void failTrashRequests(int status, const QByteArray& body);
    // Every token request (exchange and refresh) is answered with this status and body
    // instead (status 0 ends it).
    void failTokenRequests(int status, const QByteArray& body);
    // Drive requests arriving from now on wait unanswered until released, which answers
    // them in the order they came (to keep a client busy for as long as a test needs).
    void holdDriveAnswers();
    // The same for the Drive requests that `which` picks only; the others are answered.
    void holdDriveAnswers(std::function<bool(const Request&)> which);
    // Answers the held requests: in the order they came, or the last one first.
    enum class ReleaseOrder { arrival, lastFirst };
    void releaseDriveAnswers(ReleaseOrder order = ReleaseOrder::arrival);
    // How many requests wait unanswered.
    int heldAnswers() const;

    // What the fake does with one Drive request instead of serving it at once: hold it
    // until released, answer it with an error (a 500, a rate limit), or cut the
    // connection in the middle of the answer (before or after doing the work).
    struct Interception final {
        enum class Kind { serve, hold, fail, cutBeforeWork, cutAfterWork };
        Kind kind = Kind::serve;
        int status = 0;   // for fail
        QByteArray body;  // for fail
    };
    // Every Drive request (not token requests) is put to `decide` first; none stops it.
    void interceptDriveRequests(std::function<Interception(const Request&)> decide);
    // The requests held now whose clients still wait, in the order they came.
    QList<Request> heldRequests() const;
    // Serves one held request, by its place in heldRequests().
    void releaseHeldAnswer(int index);

    // Listings lag behind writes, as Drive's do: a file created, trashed or deleted for
    // good shows so in listings only after `lag()` more Drive requests (each change draws
    // its own lag). Requests for a file by its id always see it as it is.
    void setListingLag(std::function<int()> lag);
    // Drive requests served so far: the clock of the listing lag.
    qint64 driveRequestCount() const;
    // Every listing shows every change made so far (the lag has passed).
    void catchUpListings();
    // Listings lag per client too: the client with this access token is shown the files
    // as they were `requests` Drive requests ago (an older listing than another client
    // may be shown), on top of setListingLag. catchUpListings() catches every client up.
    void setListingDelay(const QString& accessToken, int requests);
    // Whether a listing made now for the client with this access token shows the file.
    bool isListedFor(const QString& accessToken, const QString& fileID) const;
    // Listing pages hold at most this many files, fewer than the page size asked for, as
    // Drive's may (0: as many as asked). Page tokens go on after the last file given.
    void setListingPageLimit(int files);
    // Page tokens name a place in the listing instead of the last file given, so a file
    // created, changed or trashed between two pages can be skipped or given twice.
    void setPageTokensByPlace(bool byPlace);
    // The trash is emptied: every trashed file is deleted for good and answers 404.
    void emptyTrash();
    // The next refresh with this token is refused (invalid_grant), later ones work.
    void refuseNextRefresh(const QString& refreshToken);
    // Held uploads and trash requests whose client hung up meanwhile (a computer that
    // quit or lost its connection after sending all of it): Drive still carries them
    // out, when released. In the order they came.
    QList<Request> abandonedChanges() const;
    void commitAbandonedChange(int index);

    // Every file ever created, trashed ones included, in creation order.
    QList<File> files() const;
    QList<File> liveFiles() const;
    // Adds a file directly (as another client would have), returning its id.
    QString addFile(const QString& name, const QMap<QString, QString>& appProperties, const QByteArray& content);
    // Adds a file of `size` bytes whose content (`start`, then `fill` over and over: with
    // spaces, JSON that reads as `start`) is made while it is sent, so a test can serve a
    // file of any size. The listings give `listedSize` when set; its download announces
    // its length unless `announcesLength` is false.
    QString addGeneratedFile(const QString& name, const QMap<QString, QString>& appProperties, const QByteArray& start,
                             qint64 size, std::optional<qint64> listedSize = std::nullopt, bool announcesLength = true,
                             const QByteArray& fill = QByteArrayLiteral(" "));
    // Sends a generated file at most this fast, as a network link would (0: unlimited).
    void paceGeneratedFile(const QString& id, qint64 bytesPerSecond);
    // How many bytes of a generated file's content were handed to the network so far, and
    // whether a download of it is still being sent.
    qint64 generatedBytesSent(const QString& id) const;
    bool sendsGeneratedFile() const;
    // Listings leave out the file's modification time from now on.
    void hideModifiedTime(const QString& id);
    // The file's "alt=media" download answers 302 with this Location from now on, as
    // Google does for content it serves from other hosts.
    void redirectDownload(const QString& id, const QByteArray& location);
    // Content-host path that serves the file's content to anyone (no token needed), as
    // a signed content address does; a relative address, join it with an origin.
    static QString contentPath(const QString& id);

    QList<Request> requests() const;
    void clearRequests();
    // What the server found wrong in the requests it received.
    QStringList problems() const;

private:
    class Server;
    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
    Transport transport_ = Transport::tls;
};

} // namespace kelmar::testing
