#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/sync_error.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;
class QObject;

namespace kelmar {

// A fresh bearer token for the next Drive request (renewed by the sign-in when close to
// expiry), or the sign-in's failure.
using DriveAccessTokenSource = std::function<QCoro::Task<Expected<QString, SyncError>>()>;
// A token renewed now, whatever its expiry, after Drive refused the current one.
using DriveAccessTokenRenewal = DriveAccessTokenSource;

// The Drive v3 calls of the backup: listings, multipart upload, content replacement,
// download and trash. It keeps no state between calls; TLS is always verified and file
// ids are checked before they enter a request path. A request is sent again only once,
// with a renewed token, when Drive refuses the token (401): Google ends tokens early on a
// password change or a revoked session. Downloads follow https redirects to Google's
// hosts (drive_download_redirects.h), without the token once the origin changes.
class DriveFileClient final {
public:
    // `operation` ends the client's use: once stopped it sends nothing more, and callers
    // that keep state from its answers ask operationEnded() before they keep anything.
    DriveFileClient(QNetworkAccessManager* session, QUrl driveBaseURL, DriveAccessTokenSource tokens,
                    DriveAccessTokenRenewal renewal = {}, std::stop_token operation = {});

    // Whether the operation this client was made for has ended (its account disconnected
    // or switched).
    bool operationEnded() const { return operation_.stop_requested(); }

    // A session for Drive and token requests: no cookies, no cache, redirects only
    // within the same origin.
    static QNetworkAccessManager* makeSession(QObject* parent);
    // Time-out of every request without progress.
    static constexpr int requestTimeoutMilliseconds = 60'000;
    // Larger JSON answers (listings, metadata, tokens) are refused as invalid; a file's
    // content is capped by its caller (downloadBackup), also when Drive redirects it.
    static constexpr qint64 maximumJsonAnswerBytes = 1024 * 1024;
    // Redirects a download follows at most.
    static constexpr int maximumRedirects = 5;

    // Sends a prepared request with the bearer token; the body of a 2xx answer. Every
    // answer is read as it comes and never past its cap: a file's content (a positive
    // `contentLimit`, on every hop of its redirects) up to `contentLimit` bytes, past which
    // the transfer stops and the request fails with backupTooLarge; any other answer up to
    // maximumJsonAnswerBytes (invalidServerResponse past it).
    QCoro::Task<Expected<QByteArray, SyncError>> driveRequest(QNetworkRequest request, QByteArray method,
                                                              QByteArray body = {}, qint64 contentLimit = 0);

    // The main archive and every marked archive or snapshot, newest first.
    QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> listBackups();
    // Every per-item delta file and deletions file.
    QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> listDeltaFiles();
    // Creates a file; the new file's revision as Drive's answer gives it (none when the
    // answer does not name one): the revision that holds exactly this content.
    QCoro::Task<Expected<std::optional<DriveFileRevision>, SyncError>> createBackup(QByteArray data, QString name,
                                                                                    bool isDelta, QStringList sources = {});
    // Replaces a file's content; the revision written, as Drive answers it.
    QCoro::Task<Expected<DriveFileRevision, SyncError>> updateBackup(QString fileID, QByteArray data);
    // A file's revision as it is on Drive now.
    QCoro::Task<Expected<DriveFileRevision, SyncError>> fileRevision(QString fileID);
    // A file's content, read as it comes and never past `maximumBytes` (backupTooLarge
    // then, with the transfer stopped). Nothing (and no request) when the id cannot form
    // an address.
    QCoro::Task<Expected<std::optional<QByteArray>, SyncError>> downloadBackup(QString fileID, qint64 maximumBytes);
    QCoro::Task<Expected<void, SyncError>> trashFile(ClipboardDriveBackup file);
    // The same for a file of a backup the user deleted whole: it is marked so.
    QCoro::Task<Expected<void, SyncError>> trashWithBackup(ClipboardDriveBackup file);
    // GET of a path under the Drive base with a ready-made query.
    QCoro::Task<Expected<QByteArray, SyncError>> get(QString path, QString encodedQuery);

    // The multipart upload body for a boundary, metadata JSON and content.
    static QByteArray multipartBody(const QByteArray& boundary, const QByteArray& metadata, const QByteArray& content);
    // The compact metadata of a new file; `sources` name the files a new file of a dated
    // backup was read from (left out past the most a file may name).
    static QByteArray uploadMetadata(const QString& name, bool isDelta, const QStringList& sources = {});
    // A Drive error answer as the failure the user reads.
    static SyncError answerFailure(int status, const QByteArray& body);

private:
    // One exchange with the server: its status (0 when no HTTP answer came), body and
    // redirect target, or the network's failure.
    struct Answer final {
        int status = 0;
        QByteArray body;
        QByteArray location;
        std::optional<SyncError> failure;
    };
    QCoro::Task<Answer> send(QNetworkRequest request, QByteArray method, QByteArray body, qint64 contentLimit);
    QCoro::Task<Expected<void, SyncError>> patchToTrash(ClipboardDriveBackup file, QByteArray body);
    // Every file the query finds, each once: listed twice when it takes several pages.
    QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> listFiles(QString query, int pageSize,
                                                                          std::optional<QString> orderBy);
    // One pass through the pages of a listing.
    struct ListedPages final {
        QList<ClipboardDriveBackup> files;
        int pages = 0;
    };
    QCoro::Task<Expected<ListedPages, SyncError>> listPages(QString query, int pageSize, std::optional<QString> orderBy);
    static void takeListedFile(QList<ClipboardDriveBackup>& files, const ClipboardDriveBackup& file);
    QNetworkRequest requestFor(const QString& path, const QString& encodedQuery = {}) const;

    QPointer<QNetworkAccessManager> session_;
    QUrl base_;
    DriveAccessTokenSource tokens_;
    DriveAccessTokenRenewal renewal_;
    std::stop_token operation_;
};

// A query item escaped as a URL query component (RFC 3986 unreserved characters kept).
QString encodedQueryItem(const QString& name, const QString& value);
// The text of a UTF-8 body; nothing when the bytes are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);
// The TLS settings of every Google request.
void applyGoogleRequestDefaults(QNetworkRequest& request);

} // namespace kelmar
