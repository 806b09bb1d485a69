/*
 * Imitates, on a local HTTP or HTTPS port, Google's OAuth token and revocation endpoints and the
 * Drive v3 calls the client makes, checking each request's exact shape and logging every mismatch
 * in problems. Each request enters handleRequest, which records it and may cut, fail, hold or
 * stream it before respond and answer dispatch it by path to token, revoke, about, list, create,
 * replace, details, download or trash. The outer FakeGoogleServer methods only set fields of the
 * inner Server: tokens, grants, injected failures, holds, listing lag and files. Listings are
 * timed by a count of Drive requests served: each file carries the counts from which it shows up
 * or drops out, so tests can model late-appearing changes per client.
 */
#include "support/fake_google_server.h"

#include "support/test_tls_authority.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QSet>
#include <QTimeZone>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelmar::testing {
namespace {

using json = nlohmann::json;

// The q of an archive listing; list compares the decoded q with it character for character, so any
// other spacing or clause order is an unknown query.
const QString backupQuery = QStringLiteral(
    "trashed = false and (name = 'Kelmar Clipboard History Backup.json' or appProperties has { "
    "key='kelmarClipboardArchive' and value='1' })");
// The q of the delta family's listing, compared just as exactly.
const QString deltaQuery = QStringLiteral("trashed = false and appProperties has { key='kelmarClipboardDelta' and value='1' }");
// A listing must ask for exactly these fields, or it gets "wrong listing parameters".
const QString listFields = QStringLiteral("nextPageToken,files(id,name,modifiedTime,size)");
// The fields the client asks of one file (its details, or the answer to an update).
const QString revisionFields = QStringLiteral("id,name,modifiedTime,size,version,headRevisionId,trashed,appProperties");

// "a=b&c=d" into ordered, percent-decoded pairs ("+" is not a space: the client escapes it).
QList<QPair<QString, QString>> decodePairs(const QByteArray& text)
{
    // Pairs keep the order they were sent in, so callers can check the order of names as well as
    // their values.
    QList<QPair<QString, QString>> pairs;
    // Splitting an empty text would give one empty item, that is one pair with an empty name;
    // returning early gives none.
    if (text.isEmpty())
        return pairs;
    for (const QByteArray& item : text.split('&')) {
        // Only the first '=' splits an item, so "a=b=c" gives name "a" and value "b=c"; an item
        // without '=' gets an empty value.
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = equals < 0 ? item : item.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
        // fromPercentEncoding leaves '+' as it is, so a literal plus only matches if it arrives
        // escaped as %2B.
        pairs.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return pairs;
}

// URL-safe alphabet without '=' padding, the form token compares against a grant's codeChallenge.
QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds Drive's error shape {"error":{"code":…,"message":…}}, used for 401, 404 and every problem
// answer.
QByteArray errorBody(int code, const QString& message)
{
    json error = {{"error", {{"code", code}, {"message", message.toStdString()}}}};
    return QByteArray::fromStdString(error.dump());
}

} // namespace

// Holds all of the fake server's state and does the HTTP work; the outer class's methods read and
// write its public fields directly.
class FakeGoogleServer::Server final : public QAbstractHttpServer {
public:
    // Every request in arrival order, including those later cut, failed, held or refused.
    QList<Request> received;
    // One line per malformed request: method, path and reason.
    QStringList problems;
    // Files stay in this list after trashing and after emptyTrash; find hides only those deleted
    // for good.
    QList<File> files;
    // Bearer tokens Drive calls accept; token() adds each access token it issues.
    QSet<QString> accessTokens;
    // Authorization codes not yet exchanged, each with the challenge and redirect URI the exchange
    // must match.
    QMap<QString, Grant> grants;
    struct Tokens {
        QString access;
        QString refresh;
        qint64 expiresIn = 3600;
    };
    QMap<QString, Tokens> grantTokens;   // by code
    QMap<QString, Tokens> refreshTokens; // by refresh token
    // Status and body returned in place of Drive answers once requestsBeforeFailure answers went
    // through, failuresLeft times.
    std::optional<QPair<int, QByteArray>> failNext;
    int requestsBeforeFailure = 0;
    int failuresLeft = 0;
    // When set, every trash call returns it before any check of the request.
    std::optional<QPair<int, QByteArray>> trashFailure;
    // When set, every token request that is a form POST returns it before its fields are checked.
    std::optional<QPair<int, QByteArray>> tokenFailure;
    QString email = QStringLiteral("ada@example.com");
    QString usage = QStringLiteral("12345");
    // Per-token account addresses; about falls back to email for tokens not listed here.
    QMap<QString, QString> emailsByAccessToken;
    // Every token sent to /revoke, known or not.
    QStringList revoked;
    // The server's seconds for modifiedTime; add, replace and trash each advance it by one, so no
    // two changes share a second.
    qint64 clock = 0;
    int nextID = 1;
    // Decides which Drive requests wait in held until a release.
    std::function<bool(const Request&)> holding;
    // Decides per Drive request whether it is served, held, failed or cut.
    std::function<Interception(const Request&)> intercepting;
    struct HeldAnswer {
        Request request;
        QPointer<QTcpSocket> socket; // gone when the client hung up meanwhile
        QHttpServerResponder responder;
    };
    // Requests kept waiting, in arrival order, each with the responder that will answer it.
    std::vector<HeldAnswer> held;
    std::vector<Request> abandoned; // held changes whose client hung up: still carried out
    // Downloads of these ids answer with a redirect instead of content.
    QMap<QString, QByteArray> redirects; // file id to the Location of its download
    // How many more Drive requests must pass before a new or trashed file changes listings;
    // negative results count as zero.
    std::function<int()> listingLag;
    qint64 driveRequests = 0; // Drive requests served, the clock of the listing lag
    // Tokens absent from this map get a delay of 0 and see each change at once.
    QMap<QString, int> listingDelays; // by access token
    qint64 caughtUpAt = -1;           // changes up to here are listed for every client
    // When positive, caps a listing's page size below what the client asked for.
    int pageLimit = 0;
    // When true, next-page tokens are "@offset" rather than "second:id" of the last file given.
    bool pageTokensByPlace = false;
    // Refresh tokens to refuse once each; the refusal removes the entry.
    QSet<QString> refusedRefreshes;

    // The request count from which a change made now appears: e.g. 10 Drive requests served and a
    // lag of 3 gives 13.
    qint64 listedAfterLag()
    {
        return driveRequests + (listingLag ? std::max(0, listingLag()) : 0);
    }

    // Whether a listing made now shows the file.
    bool listed(const File& file) const
    {
        // While the lag runs, listedFrom lies ahead of the count and the file is not shown yet.
        if (driveRequests < file.listedFrom)
            return false;
        // A trashed file stays listed until unlistedFrom passes; one not trashed is listed from
        // listedFrom on.
        return !file.trashed || driveRequests < file.unlistedFrom;
    }

    // Whether a listing made now for the client with this token shows the file: it sees
    // the changes made at least its delay ago.
    bool listedFor(const QString& token, const File& file) const
    {
        // The delay is counted in Drive requests, like every listing time here.
        const qint64 delay = listingDelays.value(token);
        // A change is seen once catchUpListings covered it or delay requests have passed since it:
        // e.g. delay 2 and a change at count 5 is seen from count 7.
        const auto seen = [&](qint64 change) { return change <= caughtUpAt || change + delay <= driveRequests; };
        if (driveRequests < file.listedFrom || !seen(file.createdAtRequest))
            return false;
        // In the trash once every listing shows it so and the client's own delay passed.
        return !file.trashed || driveRequests < file.unlistedFrom || !file.trashedAtRequest || !seen(*file.trashedAtRequest);
    }

    // Only held POST and PATCH requests are kept as abandoned when their client leaves; a GET
    // changes nothing.
    static bool changes(const Request& request)
    {
        return request.method == "POST" || request.method == "PATCH";
    }
    QMap<QString, qint64> generatedSent;  // file id to the bytes of its content sent so far
    int generatedStreams = 0;             // downloads of generated files being sent

    // Holding is cleared first, so requests arriving from now on are answered at once.
    void release(ReleaseOrder order)
    {
        holding = nullptr;
        // held is moved out and emptied before answering; waiting requests whose client hung up
        // are dropped here, not kept as abandoned.
        auto waiting = std::move(held);
        held.clear();
        const auto answer = [this](HeldAnswer& held) {
            if (held.socket && held.socket->state() == QAbstractSocket::ConnectedState)
                respond(held.request, held.responder);
        };
        // lastFirst answers the newest held request first; otherwise they go in arrival order.
        if (order == ReleaseOrder::lastFirst)
            for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
                answer(*it);
        else
            for (HeldAnswer& held : waiting)
                answer(held);
    }

    // Unknown ids and files removed by emptyTrash give null; trashed files are still found.
    File* find(const QString& id)
    {
        for (File& file : files)
            if (file.id == id)
                return file.deletedForGood ? nullptr : &file;
        return nullptr;
    }

    QString add(const QString& name, const QMap<QString, QString>& properties, const QByteArray& content)
    {
        File file;
        // Ids are zero-padded to four digits, e.g. nextID 7 gives "file_0007-x", so up to 9999
        // files their string order is creation order, which delta listings sort by.
        file.id = QStringLiteral("file_%1-x").arg(nextID++, 4, 10, QLatin1Char('0'));
        file.name = name;
        file.appProperties = properties;
        file.content = content;
        // A new file takes a fresh second, newer than any change before it.
        file.modifiedSecond = ++clock;
        // It joins listings only after the listing lag, and for each client after that client's
        // delay counted from createdAtRequest.
        file.listedFrom = listedAfterLag();
        file.createdAtRequest = driveRequests;
        files.append(file);
        return file.id;
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // The raw encoded query is kept, so checks see the client's own escaping; answer decodes
        // it again.
        Request seen = Request::from(request);
        seen.query = request.url().query(QUrl::FullyEncoded); // the escaping as sent
        received.append(seen);

        // Token and revocation calls are never intercepted or held, only Drive calls.
        const bool drive = seen.path != QLatin1String("/token") && seen.path != QLatin1String("/revoke");
        const Interception interception = drive && intercepting ? intercepting(seen) : Interception{};
        // Either cut sends the client a broken answer; cutAfterWork first carries the request out,
        // so the change lands although the client cannot know it did.
        if (interception.kind == Interception::Kind::cutBeforeWork || interception.kind == Interception::Kind::cutAfterWork) {
            if (interception.kind == Interception::Kind::cutAfterWork)
                (void)answer(seen);
            cut(socket);
            return true;
        }
        // A generated download is written by hand, piece by piece, instead of through a responder,
        // unless it is to be held or intercepted.
        if (const File* generated = generatedDownload(seen); generated && interception.kind == Interception::Kind::serve
            && !(drive && holding && holding(seen))) {
            streamGenerated(socket, *generated);
            return true;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        // A failed interception answers with the given status and body without calling answer, so
        // it is not counted as a Drive request and changes no file.
        if (interception.kind == Interception::Kind::fail) {
            responder.write(interception.body, QByteArrayLiteral("application/json"),
                            static_cast<QHttpServerResponder::StatusCode>(interception.status));
            return true;
        }
        // Held requests keep their responder, so the answer can be written later on the same
        // connection.
        if (interception.kind == Interception::Kind::hold || (drive && holding && holding(seen))) {
            // The socket is watched through QPointer, so a release can tell whether the client
            // still waits.
            held.push_back(HeldAnswer{seen, QPointer<QTcpSocket>(socket), std::move(responder)});
            return true;
        }
        respond(seen, responder);
        return true;
    }

    // The generated file an authorised download asks for, or its content address serves
    // (where a redirected download leads), if it is one.
    const File* generatedDownload(const Request& request)
    {
        // Both the authorised Drive download path and the tokenless content path can lead to a
        // generated file.
        const QString prefix = QStringLiteral("/drive/v3/files/");
        const QString contentPrefix = QStringLiteral("/content/");
        // Only GET downloads stream; every other method goes through answer.
        if (request.method != "GET")
            return nullptr;
        // Content addresses need no bearer token, as they are where a redirect leads.
        if (request.path.startsWith(contentPrefix)) {
            const File* file = find(request.path.mid(contentPrefix.size()));
            return file && file->generatedSize > 0 ? file : nullptr;
        }
        // The query must be exactly "alt=media" and the token after the 7 characters of "Bearer "
        // must be accepted.
        if (!request.path.startsWith(prefix) || request.query != QLatin1String("alt=media")
            || !accessTokens.contains(QString::fromUtf8(request.header("Authorization").mid(7))))
            return nullptr;
        const File* file = find(request.path.mid(prefix.size()));
        // A redirected file is not streamed here; respond sends the redirect instead.
        return file && file->generatedSize > 0 && !redirects.contains(file->id) ? file : nullptr;
    }

    // Sends a generated file's content as the client takes it: a little ahead of what the
    // connection has sent, never the whole, until it is all sent or the client hangs up.
    void streamGenerated(QTcpSocket* socket, const File& file)
    {
        // With Content-Length the client knows where the body ends; without it, "Connection:
        // close" makes the closing of the connection mark the end.
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        head += file.announcesLength ? "Content-Length: " + QByteArray::number(file.generatedSize) + "\r\n"
                                     : QByteArray("Connection: close\r\n");
        socket->write(head + "\r\n");
        // Counted as sending until end runs, which sendsGeneratedFile reports.
        ++generatedStreams;
        // Shared by the pump and its callbacks: start is the file's stored content, the fill
        // repeats after it up to size, and offset counts body bytes written so far.
        struct Stream {
            QString id;
            QByteArray start;
            QByteArray fill;
            qint64 size = 0;
            qint64 offset = 0;
            bool closes = false;
            bool ended = false;
        };
        // The fill repeated to more than a piece, so a piece takes a few copies at most.
        constexpr qint64 piece = 256 * 1024;
        // For a 3-byte fill the block grows to at least 262147 bytes, so a piece starting anywhere
        // within one fill unit fits in it.
        QByteArray fillBlock;
        while (fillBlock.size() < piece + file.generatedFill.size())
            fillBlock += file.generatedFill;
        auto stream = std::make_shared<Stream>(
            Stream{file.id, file.content, fillBlock, file.generatedSize, 0, !file.announcesLength, false});
        // Bytes per second; zero or less means no pacing, as allowed then returns the whole size.
        const qint64 pace = file.sendsPerSecond;
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        const qint64 fillUnit = file.generatedFill.size();
        QPointer<QTcpSocket> connection(socket);
        // ended makes this run at most once per stream, though both disconnected and destroyed
        // call it.
        const auto end = [this, stream] {
            if (!stream->ended) {
                stream->ended = true;
                --generatedStreams;
            }
        };
        // Waiting to go out: over TLS most of it waits encrypted.
        const auto waiting = [connection] {
            const auto* tls = qobject_cast<const QSslSocket*>(connection.data());
            return connection->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
        };
        // The pump holds itself only weakly, so a pending timer does not keep it alive; the
        // socket's connections own it.
        auto pump = std::make_shared<std::function<void()>>();
        *pump = [this, stream, connection, end, waiting, fillUnit, piece, pace, clock, weakPump = std::weak_ptr(pump)] {
            // At most 2 MiB waits unsent, so a slow reader makes the server wait instead of
            // buffering the whole file.
            constexpr qint64 ahead = 2 * 1024 * 1024;
            // Paced, the allowance grows with time: e.g. 1000 bytes per second after 1500 ms
            // allows 1500 bytes.
            const auto allowed = [&] { return pace > 0 ? pace * clock->elapsed() / 1000 : stream->size; };
            while (connection && connection->state() == QAbstractSocket::ConnectedState && stream->offset < stream->size
                   && waiting() < ahead && stream->offset < allowed()) {
                const qint64 length = std::min(piece, stream->size - stream->offset);
                QByteArray bytes;
                bytes.reserve(length);
                // Bytes before the end of start come from start, later ones from the fill at their
                // place modulo its length, so the body is start followed by the fill repeated,
                // wherever pieces begin.
                for (qint64 at = stream->offset; at < stream->offset + length;) {
                    const qint64 startLeft = stream->start.size() - at;
                    if (startLeft > 0) {
                        bytes += stream->start.mid(at, std::min(startLeft, stream->offset + length - at));
                    } else {
                        // E.g. a start of 10 bytes and fill "ab": body byte 13 sits at (13 - 10) %
                        // 2 = 1 in the fill, so it is "b".
                        const qint64 inFill = (at - stream->start.size()) % fillUnit;
                        bytes += stream->fill.mid(inFill, std::min<qint64>(stream->fill.size() - inFill, stream->offset + length - at));
                    }
                    at = stream->offset + bytes.size();
                }
                connection->write(bytes);
                stream->offset += length;
                // Counts bytes handed to the socket for this id, over every download of it, not
                // bytes the client read.
                generatedSent[stream->id] += length;
            }
            // Paced, it goes on when its time allows.
            if (connection && connection->state() == QAbstractSocket::ConnectedState && stream->offset < stream->size
                && stream->offset >= allowed())
                QTimer::singleShot(5, connection.data(), [weakPump] {
                    if (auto again = weakPump.lock())
                        (*again)();
                });
            // Only when every byte has left the buffers does a length-less stream close the
            // connection, and the stream count as ended.
            if (connection && stream->offset >= stream->size && waiting() == 0) {
                if (stream->closes)
                    connection->disconnectFromHost();
                end();
            }
        };
        // Each written chunk lets the pump send more, so sending follows the client's reading.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [pump] { (*pump)(); });
        // Over TLS the encrypted writes free the space that waiting counts.
        if (auto* tls = qobject_cast<QSslSocket*>(socket))
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, [pump] { (*pump)(); });
        // A client hanging up or the socket being destroyed ends the stream, even with bytes
        // unsent.
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, end);
        QObject::connect(socket, &QObject::destroyed, this, end);
        (*pump)();
    }

    // The answer's head and the start of its body, then the connection ends: the client
    // reads a broken answer, which it cannot take for a refused connection to retry.
    static void cut(QTcpSocket* socket)
    {
        // Announces 4096 bytes but sends only the start of a listing, so the body falls short.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4096\r\n\r\n{\"files\": [");
        socket->flush();
        QPointer<QTcpSocket> connection(socket);
        // Disconnecting through the event loop lets the written bytes go out first; the QPointer
        // skips the call if the socket is already gone.
        QMetaObject::invokeMethod(
            socket,
            [connection] {
                if (connection)
                    connection->disconnectFromHost();
            },
            Qt::QueuedConnection);
    }

public:
    // Held requests whose client still waits (one that hung up has nobody to answer).
    static bool waits(const HeldAnswer& each)
    {
        // The client still waits only while its socket exists and is connected.
        return each.socket && each.socket->state() == QAbstractSocket::ConnectedState;
    }

    // Serves the index-th held request that still waits, and forgets those that do not.
    void releaseOne(int index)
    {
        // E.g. held A (hung up), B and C (waiting) with index 1: A is dropped, kept as abandoned
        // if it is a change, C is answered and B stays held.
        std::vector<HeldAnswer> remaining;
        std::optional<HeldAnswer> chosen;
        int waiting = 0;
        for (HeldAnswer& each : held) {
            if (!waits(each)) {
                if (changes(each.request))
                    abandoned.push_back(each.request);
                continue;
            }
            // The index counts only waiting requests; one out of range answers none but still
            // prunes those that left.
            if (waiting++ == index)
                chosen.emplace(std::move(each));
            else
                remaining.push_back(std::move(each));
        }
        held = std::move(remaining);
        if (chosen)
            respond(chosen->request, chosen->responder);
    }

    // Moves held changes whose client hung up into abandoned and drops held reads of that kind.
    void collectAbandoned()
    {
        std::vector<HeldAnswer> remaining;
        for (HeldAnswer& each : held) {
            if (waits(each))
                remaining.push_back(std::move(each));
            else if (changes(each.request))
                abandoned.push_back(each.request);
        }
        held = std::move(remaining);
    }

    void commitAbandoned(int index)
    {
        // Gathers first, so the index refers to the list abandonedChanges would give now.
        collectAbandoned();
        // An index outside the list does nothing.
        if (index < 0 || index >= static_cast<int>(abandoned.size()))
            return;
        // Copied before the erase, which would otherwise leave the reference dangling.
        const Request request = abandoned.at(static_cast<std::size_t>(index));
        // The change is carried out with nobody to answer, as if the server finished it after the
        // client left.
        abandoned.erase(abandoned.begin() + index);
        (void)answer(request);
    }

protected:
    void respond(const Request& seen, QHttpServerResponder& responder)
    {
        const QString downloadPrefix = QStringLiteral("/drive/v3/files/");
        // A redirect needs the exact "alt=media" query, an id registered with redirectDownload and
        // an accepted bearer token.
        if (seen.method == "GET" && seen.path.startsWith(downloadPrefix) && seen.query == QLatin1String("alt=media")
            && redirects.contains(seen.path.mid(downloadPrefix.size()))
            && accessTokens.contains(QString::fromUtf8(seen.header("Authorization").mid(7)))) {
            const QByteArray location = redirects.value(seen.path.mid(downloadPrefix.size()));
            // 302 Found with an empty body; the Location is exactly the bytes given to
            // redirectDownload.
            responder.write(QByteArray(), {{"Location", location}, {"Content-Type", "text/html"}},
                            QHttpServerResponder::StatusCode::Found);
            return;
        }
        const QString contentPrefix = QStringLiteral("/content/");
        // Content addresses serve stored content without a token check and are not counted as
        // Drive requests.
        if (seen.method == "GET" && seen.path.startsWith(contentPrefix)) {
            const File* file = find(seen.path.mid(contentPrefix.size()));
            if (file)
                responder.write(file->content, QByteArrayLiteral("application/json"));
            else
                responder.write(QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        // answer gives the status and the body, always sent as JSON.
        const auto [status, body] = answer(seen);
        responder.write(body, QByteArrayLiteral("application/json"), static_cast<QHttpServerResponder::StatusCode>(status));
    }

    // handleRequest returns true on every path, so QAbstractHttpServer never falls back to this.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    QPair<int, QByteArray> problem(const Request& request, const QString& what, int status = 400)
    {
        // Tests read these lines to see which request was malformed and why.
        problems.append(QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(request.method), request.path, what));
        return {status, errorBody(status, what)};
    }

    QPair<int, QByteArray> answer(const Request& request)
    {
        // Token and revocation calls are not counted as Drive requests, so they never move
        // listings.
        if (request.path == QLatin1String("/token"))
            return token(request);
        if (request.path == QLatin1String("/revoke"))
            return revoke(request);
        // Unknown paths are problems answered 404, also not counted.
        if (!request.path.startsWith(QLatin1String("/drive/v3/")) && !request.path.startsWith(QLatin1String("/upload/drive/v3/")))
            return problem(request, QStringLiteral("unknown path"), 404);

        // Counted before authorisation, so even refused Drive requests advance the listing clock.
        ++driveRequests;
        const QByteArray authorization = request.header("Authorization");
        if (!authorization.startsWith("Bearer ") || !accessTokens.contains(QString::fromUtf8(authorization.mid(7))))
            return {401, errorBody(401, QStringLiteral("Request had invalid authentication credentials."))};
        // E.g. servedFirst 2 and times 3: two answers go through, then the next three fail; times
        // of zero or less still fails once.
        if (failNext && requestsBeforeFailure > 0) {
            --requestsBeforeFailure;
        } else if (failNext) {
            const auto failure = *failNext;
            if (--failuresLeft <= 0)
                failNext.reset();
            return failure;
        }

        // Decoded once here and passed on, since list, create, replace, details and download check
        // it.
        const auto query = decodePairs(request.query.toLatin1());
        if (request.path == QLatin1String("/drive/v3/about") && request.method == "GET")
            return about(request);
        if (request.path == QLatin1String("/drive/v3/files") && request.method == "GET")
            return list(request, query);
        if (request.path == QLatin1String("/upload/drive/v3/files") && request.method == "POST")
            return create(request, query);
        if (request.path.startsWith(QLatin1String("/upload/drive/v3/files/")) && request.method == "PATCH")
            return replace(request, query);
        // A GET on a file whose first query item is fields is a details call; any other GET on a
        // file is a download.
        if (request.path.startsWith(QLatin1String("/drive/v3/files/")) && request.method == "GET"
            && !query.isEmpty() && query.first().first == QLatin1String("fields"))
            return details(request, query);
        if (request.path.startsWith(QLatin1String("/drive/v3/files/")) && request.method == "GET")
            return download(request, query);
        // Trashing is the only PATCH on a file's metadata path.
        if (request.path.startsWith(QLatin1String("/drive/v3/files/")) && request.method == "PATCH")
            return trash(request);
        return problem(request, QStringLiteral("unknown call"), 404);
    }

    QPair<int, QByteArray> token(const Request& request)
    {
        // A wrong method or content type is a problem even while tokenFailure is set.
        if (request.method != "POST" || request.header("Content-Type") != "application/x-www-form-urlencoded")
            return problem(request, QStringLiteral("token request must be a form POST"));
        if (tokenFailure)
            return *tokenFailure;
        // names keeps every name in order, while fields keeps the last value of a repeated one.
        const auto pairs = decodePairs(request.body);
        QStringList names;
        QMap<QString, QString> fields;
        for (const auto& [name, value] : pairs) {
            names.append(name);
            fields.insert(name, value);
        }
        // Names must arrive sorted, so a form built in another order is a problem.
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        if (names != sorted)
            return problem(request, QStringLiteral("form fields not in sorted order"));
        // The client_id must equal clientID, for both grant types.
        if (fields.value(QStringLiteral("client_id")) != clientID)
            return problem(request, QStringLiteral("wrong client_id"));

        const QString grantType = fields.value(QStringLiteral("grant_type"));
        Tokens issued;
        if (grantType == QLatin1String("authorization_code")) {
            // An exchange carries exactly these five fields, no more.
            if (names != QStringList{"client_id", "code", "code_verifier", "grant_type", "redirect_uri"})
                return problem(request, QStringLiteral("wrong exchange fields"));
            const QString code = fields.value(QStringLiteral("code"));
            // Unknown or already used codes get OAuth's own invalid_grant shape, not a problem
            // line.
            if (!grants.contains(code))
                return {400, QByteArrayLiteral("{\"error\":\"invalid_grant\"}")};
            // take removes the grant before the checks, so even a failing exchange uses the code
            // up.
            const Grant granted = grants.take(code);
            // PKCE check: the SHA-256 of the verifier, base64url without padding, must equal the
            // stored challenge.
            const QByteArray digest = QCryptographicHash::hash(fields.value(QStringLiteral("code_verifier")).toUtf8(),
                                                               QCryptographicHash::Sha256);
            if (base64Url(digest) != granted.codeChallenge)
                return problem(request, QStringLiteral("verifier does not match the challenge"));
            if (fields.value(QStringLiteral("redirect_uri")) != granted.redirectURI)
                return problem(request, QStringLiteral("redirect_uri differs from the authorization request"));
            // The tokens stored for the code are also used up.
            issued = grantTokens.take(code);
        } else if (grantType == QLatin1String("refresh_token")) {
            if (names != QStringList{"client_id", "grant_type", "refresh_token"})
                return problem(request, QStringLiteral("wrong refresh fields"));
            const QString refresh = fields.value(QStringLiteral("refresh_token"));
            // A refused token leaves the refusal set on this call, so only the next refresh fails;
            // unknown or revoked ones fail every time.
            if (refusedRefreshes.remove(refresh) || !refreshTokens.contains(refresh))
                return {400, QByteArrayLiteral("{\"error\":\"invalid_grant\",\"error_description\":\"Token has been expired or revoked.\"}")};
            // value rather than take: the same refresh token works again, giving the same tokens.
            issued = refreshTokens.value(refresh);
        } else {
            return problem(request, QStringLiteral("unknown grant_type"));
        }
        // The new access token is accepted from now on.
        accessTokens.insert(issued.access);
        json reply = {{"access_token", issued.access.toStdString()}, {"expires_in", issued.expiresIn},
                      {"token_type", "Bearer"}, {"scope", "https://www.googleapis.com/auth/drive.file"}};
        // refresh_token appears only when one is stored: an empty rotated token leaves it out.
        if (!issued.refresh.isEmpty())
            reply["refresh_token"] = issued.refresh.toStdString();
        return {200, QByteArray::fromStdString(reply.dump())};
    }

    QPair<int, QByteArray> revoke(const Request& request)
    {
        if (request.method != "POST" || request.header("Content-Type") != "application/x-www-form-urlencoded")
            return problem(request, QStringLiteral("revocation must be a form POST"));
        const auto pairs = decodePairs(request.body);
        // The form must carry exactly one field, named token.
        if (pairs.size() != 1 || pairs.first().first != QLatin1String("token"))
            return problem(request, QStringLiteral("revocation must carry exactly the token"));
        // Recorded whatever it is; as a refresh token it stops working, while accessTokens is left
        // as it is.
        revoked.append(pairs.first().second);
        refreshTokens.remove(pairs.first().second);
        return {200, QByteArrayLiteral("{}")};
    }

    QPair<int, QByteArray> about(const Request& request)
    {
        // Accepts the query verbatim or, once decoded, as the single fields pair, so either
        // escaping of the parentheses passes.
        if (request.query != QLatin1String("fields=user(emailAddress),storageQuota(usageInDrive)")
            && decodePairs(request.query.toLatin1())
                   != QList<QPair<QString, QString>>{{"fields", "user(emailAddress),storageQuota(usageInDrive)"}})
            return problem(request, QStringLiteral("wrong about fields"));
        const QString bearer = QString::fromUtf8(request.header("Authorization").mid(7));
        // The account for this bearer, or the default email.
        const QString address = emailsByAccessToken.value(bearer, email);
        json reply = {{"user", {{"emailAddress", address.toStdString()}}},
                      {"storageQuota", {{"usageInDrive", usage.toStdString()}}}};
        return {200, QByteArray::fromStdString(reply.dump())};
    }

    static QString rfc3339(qint64 second)
    {
        // Seconds count from a fixed UTC start, so later seconds always give later times.
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        return start.addSecs(second).toString(Qt::ISODateWithMs);
    }

    QPair<int, QByteArray> list(const Request& request, const QList<QPair<QString, QString>>& query)
    {
        QStringList names;
        QMap<QString, QString> items;
        for (const auto& [name, value] : query) {
            names.append(name);
            items.insert(name, value);
        }
        // Only the two known q strings are listings; the q decides archives against deltas.
        const bool backups = items.value(QStringLiteral("q")) == backupQuery;
        const bool deltas = items.value(QStringLiteral("q")) == deltaQuery;
        if (!backups && !deltas)
            return problem(request, QStringLiteral("unknown query q=") + items.value(QStringLiteral("q")));
        // Required order: q, spaces, pageSize, orderBy for archives only, fields, then pageToken
        // if one was sent.
        QStringList expected{"q", "spaces", "pageSize"};
        if (backups)
            expected.append(QStringLiteral("orderBy"));
        expected.append(QStringLiteral("fields"));
        if (items.contains(QStringLiteral("pageToken")))
            expected.append(QStringLiteral("pageToken"));
        if (names != expected)
            return problem(request, QStringLiteral("query items out of order: ") + names.join(QLatin1Char(',')));
        // Archives are asked 100 at a time, newest first; deltas 1000 at a time.
        if (items.value(QStringLiteral("spaces")) != QLatin1String("drive") || items.value(QStringLiteral("fields")) != listFields
            || items.value(QStringLiteral("pageSize")) != (backups ? QLatin1String("100") : QLatin1String("1000"))
            || (backups && items.value(QStringLiteral("orderBy")) != QLatin1String("modifiedTime desc")))
            return problem(request, QStringLiteral("wrong listing parameters"));

        // The bearer token decides which listing delay applies.
        const QString lister = QString::fromUtf8(request.header("Authorization").mid(7));
        QList<const File*> matching;
        for (const File& file : files) {
            if (!listedFor(lister, file))
                continue;
            // An archive matches by its fixed name or its archive property, a delta only by its
            // delta property.
            const bool match = backups ? (file.name == QLatin1String("Kelmar Clipboard History Backup.json")
                                          || file.appProperties.value(QStringLiteral("kelmarClipboardArchive")) == QLatin1String("1"))
                                       : file.appProperties.value(QStringLiteral("kelmarClipboardDelta")) == QLatin1String("1");
            if (match)
                matching.append(&file);
        }
        // Newest first for archives, by id for the delta family; a page token names the
        // last file given, so files that change between pages are not skipped over.
        const auto before = [backups](const File* a, const File* b) {
            if (backups && a->modifiedSecond != b->modifiedSecond)
                return a->modifiedSecond > b->modifiedSecond;
            return a->id < b->id;
        };
        // stable_sort keeps the order of files list for any ties the comparison leaves.
        std::stable_sort(matching.begin(), matching.end(), before);
        int pageSize = items.value(QStringLiteral("pageSize")).toInt();
        // e.g. a limit of 2 turns a requested 100 into pages of 2, forcing the client to follow
        // page tokens.
        if (pageLimit > 0)
            pageSize = std::min(pageSize, pageLimit);
        int offset = 0;
        // "@n" tokens are plain offsets: "@100" starts at the 101st match.
        if (items.contains(QStringLiteral("pageToken")) && items.value(QStringLiteral("pageToken")).startsWith(QLatin1Char('@'))) {
            bool number = false;
            offset = items.value(QStringLiteral("pageToken")).mid(1).toInt(&number);
            if (!number || offset < 0)
                return problem(request, QStringLiteral("unknown page token"));
        } else if (items.contains(QStringLiteral("pageToken"))) {
            // "second:id" tokens skip every match that sorts at or before the named file: e.g.
            // archives at seconds 9, 7 and 5 with token "7:file_0002-x" resume at the second-5
            // file, whether or not the second-9 one still exists.
            const QStringList token = items.value(QStringLiteral("pageToken")).split(QLatin1Char(':'));
            if (token.size() != 2)
                return problem(request, QStringLiteral("unknown page token"));
            File last;
            last.modifiedSecond = token.at(0).toLongLong();
            last.id = token.at(1);
            while (offset < matching.size() && !before(&last, matching.at(offset)))
                ++offset;
        }
        json page = json::array();
        // The page ends at pageSize matches or at the last match, whichever comes first.
        const int end = std::min<int>(matching.size(), offset + pageSize);
        for (int index = offset; index < end; ++index) {
            const File* file = matching.at(index);
            // Drive sends size as a string, so it goes out as one here too.
            json entry = {{"id", file->id.toStdString()}, {"name", file->name.toStdString()},
                          {"size", std::to_string(listedSizeOf(*file))}};
            // hideModifiedTime leaves this field out, for clients that must cope without it.
            if (file->listsModifiedTime)
                entry["modifiedTime"] = rfc3339(file->modifiedSecond).toStdString();
            page.push_back(entry);
        }
        json reply = {{"kind", "drive#fileList"}, {"files", page}};
        // A next-page token appears only while matches remain; its form follows pageTokensByPlace.
        if (end < matching.size() && pageTokensByPlace) {
            reply["nextPageToken"] = QStringLiteral("@%1").arg(end).toStdString();
        } else if (end < matching.size()) {
            const File* last = matching.at(end - 1);
            reply["nextPageToken"] = QStringLiteral("%1:%2").arg(last->modifiedSecond).arg(last->id).toStdString();
        }
        return {200, QByteArray::fromStdString(reply.dump())};
    }

    QPair<int, QByteArray> create(const Request& request, const QList<QPair<QString, QString>>& query)
    {
        // Two queries are accepted: multipart alone, answered with just the id, or with
        // revisionFields, answered with the whole resource.
        const bool withFields = query == QList<QPair<QString, QString>>{{"uploadType", "multipart"}, {"fields", revisionFields}};
        if (query != QList<QPair<QString, QString>>{{"uploadType", "multipart"}} && !withFields)
            return problem(request, QStringLiteral("upload without uploadType=multipart"));
        const QByteArray contentType = request.header("Content-Type");
        const QByteArray prefix = "multipart/related; boundary=";
        if (!contentType.startsWith(prefix))
            return problem(request, QStringLiteral("wrong upload content type"));
        const QByteArray boundary = contentType.mid(prefix.size());
        // The boundary must be 43 bytes, its "Kelmar-" prefix included.
        if (boundary.size() != 43 || !boundary.startsWith("Kelmar-"))
            return problem(request, QStringLiteral("wrong boundary"));
        // The body must be: boundary line, JSON metadata part, boundary line, JSON content part,
        // closing boundary.
        const QByteArray head = "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
        const QByteArray middle = "\r\n--" + boundary + "\r\nContent-Type: application/json\r\n\r\n";
        const QByteArray tail = "\r\n--" + boundary + "--";
        const QByteArray& body = request.body;
        // The first separator splits metadata from content, so content may itself contain it.
        const qsizetype split = body.indexOf(middle);
        if (!body.startsWith(head) || !body.endsWith(tail) || split < 0)
            return problem(request, QStringLiteral("malformed multipart body"));
        // E.g. head 10, separator at 30 of length 20, tail 5, body 80: metadata is bytes 10 to 29
        // and content the 25 bytes from 50 to 74.
        const QByteArray metadataText = body.mid(head.size(), split - head.size());
        const QByteArray content = body.mid(split + middle.size(), body.size() - tail.size() - split - middle.size());
        try {
            const json metadata = json::parse(metadataText.toStdString());
            // Metadata must be compact JSON with no ": ", exactly three keys including mimeType
            // "application/json" and a non-empty appProperties object; a missing key throws and
            // lands in the catch below.
            if (metadataText.contains(": ") || metadata.size() != 3 || metadata.at("mimeType") != "application/json"
                || !metadata.at("appProperties").is_object() || metadata.at("appProperties").empty())
                return problem(request, QStringLiteral("wrong metadata"));
            QMap<QString, QString> properties;
            for (const auto& [key, value] : metadata.at("appProperties").items()) {
                // Drive's limit: 124 bytes for a property's key and value together.
                if (!value.is_string() || key.size() + value.get<std::string>().size() > 124)
                    return problem(request, QStringLiteral("wrong metadata"));
                properties.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
            }
            // Every upload must carry the archive or the delta property set to "1".
            if (properties.value(QStringLiteral("kelmarClipboardArchive")) != QLatin1String("1")
                && properties.value(QStringLiteral("kelmarClipboardDelta")) != QLatin1String("1"))
                return problem(request, QStringLiteral("wrong metadata"));
            // The new file gets the next id, a new second and the listing lag, like addFile.
            const QString id = add(QString::fromStdString(metadata.at("name").get<std::string>()), properties, content);
            // find cannot be null here, as add just appended this file.
            if (withFields)
                return {200, resource(*find(id))};
            return {200, QByteArray::fromStdString(json{{"id", id.toStdString()}}.dump())};
        } catch (const json::exception&) {
            // Any JSON error, bad syntax, a missing key or a wrong type, is reported as this one
            // problem.
            return problem(request, QStringLiteral("metadata is not JSON"));
        }
    }

    static qint64 listedSizeOf(const File& file)
    {
        // A set listedSize wins; otherwise a generated file reports its generated size and a plain
        // one its content's size.
        return file.listedSize.value_or(file.generatedSize > 0 ? file.generatedSize : file.content.size());
    }

    // A file resource with the fields the client asks for.
    QByteArray resource(const File& file) const
    {
        // headRevisionId joins the id and revision, e.g. "file_0001-x-r2" after one replacement;
        // size and version go out as strings.
        json entry = {{"id", file.id.toStdString()},
                      {"name", file.name.toStdString()},
                      {"size", std::to_string(listedSizeOf(file))},
                      {"version", std::to_string(file.version)},
                      {"headRevisionId", QStringLiteral("%1-r%2").arg(file.id).arg(file.revision).toStdString()},
                      {"trashed", file.trashed}};
        if (file.listsModifiedTime)
            entry["modifiedTime"] = rfc3339(file.modifiedSecond).toStdString();
        // An empty property map still goes out as an empty object, never as null.
        json properties = json::object();
        for (auto property = file.appProperties.cbegin(); property != file.appProperties.cend(); ++property)
            properties[property.key().toStdString()] = property.value().toStdString();
        entry["appProperties"] = properties;
        return QByteArray::fromStdString(entry.dump());
    }

    QPair<int, QByteArray> details(const Request& request, const QList<QPair<QString, QString>>& query)
    {
        // Only the exact revisionFields list is accepted.
        if (query != QList<QPair<QString, QString>>{{"fields", revisionFields}})
            return problem(request, QStringLiteral("wrong file details fields"));
        // Trashed files keep their details, as on Drive.
        const File* file = find(request.path.mid(QStringLiteral("/drive/v3/files/").size()));
        // Unknown ids and files deleted for good get Drive's 404.
        if (!file)
            return {404, errorBody(404, QStringLiteral("File not found."))};
        return {200, resource(*file)};
    }

    QPair<int, QByteArray> replace(const Request& request, const QList<QPair<QString, QString>>& query)
    {
        // A media update must ask for revisionFields and send the whole file as JSON.
        if (query != QList<QPair<QString, QString>>{{"uploadType", "media"}, {"fields", revisionFields}}
            || request.header("Content-Type") != "application/json")
            return problem(request, QStringLiteral("wrong media update"));
        File* file = find(request.path.mid(QStringLiteral("/upload/drive/v3/files/").size()));
        if (!file)
            return {404, errorBody(404, QStringLiteral("File not found."))};
        // Replacing makes a generated file plain: its content is now the upload and listed size
        // follows it.
        file->content = request.body;
        file->generatedSize = 0;
        file->listedSize.reset();
        // Revision and version both advance, so the headRevisionId and version the client reads
        // change.
        file->revision += 1;
        file->version += 1;
        // The new second sorts the file first among archives; its listing times stay as they were.
        file->modifiedSecond = ++clock;
        return {200, resource(*file)};
    }

    QPair<int, QByteArray> download(const Request& request, const QList<QPair<QString, QString>>& query)
    {
        // A download's query must be exactly alt=media.
        if (query != QList<QPair<QString, QString>>{{"alt", "media"}})
            return problem(request, QStringLiteral("download without alt=media"));
        const File* file = find(request.path.mid(QStringLiteral("/drive/v3/files/").size()));
        if (!file)
            return {404, errorBody(404, QStringLiteral("File not found."))};
        // Sends the stored content; for a generated file that holds only its start.
        return {200, file->content};
    }

    QPair<int, QByteArray> trash(const Request& request)
    {
        // An injected failure answers before the body or the id is checked.
        if (trashFailure)
            return *trashFailure;
        // Trashed alone, or marked as trashed with its whole backup in the same change.
        static const QByteArray marked = "{\"appProperties\":{\"kelmarTrashedWithBackup\":\"1\"},\"trashed\":true}";
        // The body is compared byte for byte, so key order and spacing must match.
        if ((request.body != "{\"trashed\":true}" && request.body != marked) || request.header("Content-Type") != "application/json")
            return problem(request, QStringLiteral("wrong trash request"));
        File* file = find(request.path.mid(QStringLiteral("/drive/v3/files/").size()));
        if (!file)
            return {404, errorBody(404, QStringLiteral("File not found."))};
        // The marker stays in appProperties, where details and later answers show it.
        if (request.body == marked)
            file->appProperties.insert(QStringLiteral("kelmarTrashedWithBackup"), QStringLiteral("1"));
        // Only the first trashing sets when the file leaves listings; trashing again still bumps
        // version and the clock.
        if (!file->trashed) {
            file->unlistedFrom = listedAfterLag();
            file->trashedAtRequest = driveRequests;
        }
        file->trashed = true;
        file->version += 1;
        file->modifiedSecond = ++clock;
        // Answers with the id alone, whichever body was sent.
        return {200, QByteArray::fromStdString(json{{"id", file->id.toStdString()}}.dump())};
    }
};

FakeGoogleServer::FakeGoogleServer(Transport transport) : server_(std::make_unique<Server>()), transport_(transport)
{
    // Over TLS the test authority's root is trusted and its certificate and key serve the
    // connections.
    if (transport_ == Transport::tls) {
        const TestTlsAuthority& authority = TestTlsAuthority::shared();
        authority.installTrustedRoot();
        server_->sslSetup(authority.serverCertificate, authority.serverKey);
    }
    // Port 0 lets the system pick a free port; listen returns the one picked.
    port_ = server_->listen(QHostAddress::LocalHost, 0);
}

FakeGoogleServer::~FakeGoogleServer() = default;

QUrl FakeGoogleServer::origin() const
{
    // The scheme follows the transport; the host is always the loopback address the server listens
    // on.
    const QString scheme = transport_ == Transport::tls ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_));
}

QUrl FakeGoogleServer::tokenEndpoint() const
{
    return QUrl(origin().toString() + QStringLiteral("/token"));
}

QUrl FakeGoogleServer::authorizationEndpoint() const
{
    // Only names the address: a request to it would get the unknown path 404.
    return QUrl(origin().toString() + QStringLiteral("/o/oauth2/v2/auth"));
}

QUrl FakeGoogleServer::revocationEndpoint() const
{
    return QUrl(origin().toString() + QStringLiteral("/revoke"));
}

void FakeGoogleServer::setAccountEmailFor(const QString& accessToken, const QString& email)
{
    server_->emailsByAccessToken.insert(accessToken, email);
}

QStringList FakeGoogleServer::revokedTokens() const
{
    return server_->revoked;
}

void FakeGoogleServer::acceptAccessToken(const QString& token)
{
    server_->accessTokens.insert(token);
}

void FakeGoogleServer::grant(const Grant& grant, const QString& accessToken, const QString& refreshToken, qint64 expiresIn)
{
    // The code is stored with its challenge and redirect URI, and the tokens an exchange of it
    // will issue.
    server_->grants.insert(grant.code, grant);
    server_->grantTokens.insert(grant.code, Server::Tokens{accessToken, refreshToken, expiresIn});
}

void FakeGoogleServer::acceptRefreshToken(const QString& refreshToken, const QString& nextAccessToken, qint64 expiresIn,
                                          const QString& rotatedRefreshToken)
{
    // A rotated token, when not empty, is sent back as the new refresh token; the old one stays
    // usable too.
    server_->refreshTokens.insert(refreshToken, Server::Tokens{nextAccessToken, rotatedRefreshToken, expiresIn});
}

void FakeGoogleServer::revokeAccessToken(const QString& token)
{
    // Drive calls with this token get 401 from now on.
    server_->accessTokens.remove(token);
}

void FakeGoogleServer::redirectDownload(const QString& id, const QByteArray& location)
{
    server_->redirects.insert(id, location);
}

// The tokenless address respond serves content from, usable as a redirect Location.
QString FakeGoogleServer::contentPath(const QString& id)
{
    return QStringLiteral("/content/") + id;
}

void FakeGoogleServer::setAccountEmail(const QString& email, const QString& usageInDrive)
{
    server_->email = email;
    server_->usage = usageInDrive;
}

// Replaces any earlier injected failure, with its counters.
void FakeGoogleServer::failNextDriveRequest(int status, const QByteArray& body, int servedFirst, int times)
{
    server_->failNext = qMakePair(status, body);
    server_->requestsBeforeFailure = servedFirst;
    server_->failuresLeft = times;
}

void FakeGoogleServer::failTrashRequests(int status, const QByteArray& body)
{
    // A status of 0 stops failing; anything else fails every trash call.
    if (status == 0)
        server_->trashFailure.reset();
    else
        server_->trashFailure = qMakePair(status, body);
}

void FakeGoogleServer::failTokenRequests(int status, const QByteArray& body)
{
    // A status of 0 stops failing; anything else fails every token request.
    if (status == 0)
        server_->tokenFailure.reset();
    else
        server_->tokenFailure = qMakePair(status, body);
}

void FakeGoogleServer::holdDriveAnswers()
{
    // Holds every Drive request until released.
    server_->holding = [](const Request&) { return true; };
}

// Holds only the Drive requests which picks.
void FakeGoogleServer::holdDriveAnswers(std::function<bool(const Request&)> which)
{
    server_->holding = std::move(which);
}

int FakeGoogleServer::heldAnswers() const
{
    // Counts every held request, including those whose client hung up.
    return static_cast<int>(server_->held.size());
}

void FakeGoogleServer::releaseDriveAnswers(ReleaseOrder order)
{
    // Answers the waiting held requests and stops holding.
    server_->release(order);
}

void FakeGoogleServer::interceptDriveRequests(std::function<Interception(const Request&)> decide)
{
    // Token and revocation calls never pass through decide.
    server_->intercepting = std::move(decide);
}

QList<FakeGoogleServer::Request> FakeGoogleServer::heldRequests() const
{
    // Only requests whose client still waits, in arrival order, matching releaseHeldAnswer's
    // index.
    QList<Request> requests;
    for (const auto& each : server_->held)
        if (Server::waits(each))
            requests.append(each.request);
    return requests;
}

void FakeGoogleServer::releaseHeldAnswer(int index)
{
    server_->releaseOne(index);
}

void FakeGoogleServer::setListingLag(std::function<int()> lag)
{
    // Called once for each file added or trashed, so the lag may vary per change.
    server_->listingLag = std::move(lag);
}

qint64 FakeGoogleServer::driveRequestCount() const
{
    // The listing clock: Drive requests counted so far, including refused ones.
    return server_->driveRequests;
}

// Makes every pending change visible now to all clients: listedFrom and unlistedFrom ahead of the
// count are pulled back to it, and caughtUpAt covers the per-token delays.
void FakeGoogleServer::catchUpListings()
{
    for (File& file : server_->files) {
        file.listedFrom = std::min(file.listedFrom, server_->driveRequests);
        file.unlistedFrom = std::min(file.unlistedFrom, server_->driveRequests);
    }
    server_->caughtUpAt = server_->driveRequests;
}

void FakeGoogleServer::setListingDelay(const QString& accessToken, int requests)
{
    // Negative delays become 0.
    server_->listingDelays.insert(accessToken, std::max(0, requests));
}

// Reads files directly, since find would return null for a file deleted for good.
bool FakeGoogleServer::isListedFor(const QString& accessToken, const QString& fileID) const
{
    for (const File& file : server_->files)
        if (file.id == fileID)
            return !file.deletedForGood && server_->listedFor(accessToken, file);
    return false;
}

void FakeGoogleServer::setListingPageLimit(int files)
{
    // Zero or less lifts the cap.
    server_->pageLimit = files;
}

void FakeGoogleServer::setPageTokensByPlace(bool byPlace)
{
    server_->pageTokensByPlace = byPlace;
}

void FakeGoogleServer::emptyTrash()
{
    // Trashed files become deleted for good: still in files(), but find no longer returns them.
    for (File& file : server_->files)
        if (file.trashed)
            file.deletedForGood = true;
}

void FakeGoogleServer::refuseNextRefresh(const QString& refreshToken)
{
    // Only the next refresh with this token fails; later ones work again.
    server_->refusedRefreshes.insert(refreshToken);
}

QList<FakeGoogleServer::Request> FakeGoogleServer::abandonedChanges() const
{
    // Held changes whose client hung up are collected first, so the list is current.
    server_->collectAbandoned();
    return QList<Request>(server_->abandoned.begin(), server_->abandoned.end());
}

void FakeGoogleServer::commitAbandonedChange(int index)
{
    // An index outside abandonedChanges does nothing.
    server_->commitAbandoned(index);
}

QList<FakeGoogleServer::File> FakeGoogleServer::files() const
{
    // Every file ever added, trashed and deleted ones included.
    return server_->files;
}

QList<FakeGoogleServer::File> FakeGoogleServer::liveFiles() const
{
    QList<File> live;
    // Files deleted for good are trashed too, so they are left out as well.
    for (const File& file : server_->files)
        if (!file.trashed)
            live.append(file);
    return live;
}

QString FakeGoogleServer::addFile(const QString& name, const QMap<QString, QString>& appProperties, const QByteArray& content)
{
    return server_->add(name, appProperties, content);
}

QString FakeGoogleServer::addGeneratedFile(const QString& name, const QMap<QString, QString>& appProperties,
                                           const QByteArray& start, qint64 size, std::optional<qint64> listedSize,
                                           bool announcesLength, const QByteArray& fill)
{
    const QString id = server_->add(name, appProperties, start);
    File* file = server_->find(id);
    // The generated size is at least the start's size, so the start always fits.
    file->generatedSize = std::max<qint64>(size, start.size());
    // An empty fill becomes a space, so the stream never takes a position modulo zero.
    file->generatedFill = fill.isEmpty() ? QByteArrayLiteral(" ") : fill;
    file->listedSize = listedSize;
    file->announcesLength = announcesLength;
    return id;
}

void FakeGoogleServer::paceGeneratedFile(const QString& id, qint64 bytesPerSecond)
{
    // Unknown or deleted ids are ignored.
    if (File* file = server_->find(id))
        file->sendsPerSecond = bytesPerSecond;
}

qint64 FakeGoogleServer::generatedBytesSent(const QString& id) const
{
    // Ids never streamed give 0.
    return server_->generatedSent.value(id);
}

bool FakeGoogleServer::sendsGeneratedFile() const
{
    // True while any generated download has bytes left to send or wait.
    return server_->generatedStreams > 0;
}

void FakeGoogleServer::hideModifiedTime(const QString& id)
{
    // Unknown or deleted ids are ignored.
    if (File* file = server_->find(id))
        file->listsModifiedTime = false;
}

QList<FakeGoogleServer::Request> FakeGoogleServer::requests() const
{
    return server_->received;
}

void FakeGoogleServer::clearRequests()
{
    // Clears only the log; problems and files stay.
    server_->received.clear();
}

QStringList FakeGoogleServer::problems() const
{
    return server_->problems;
}

} // namespace kelmar::testing
