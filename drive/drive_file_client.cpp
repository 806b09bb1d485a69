/*
 * Makes the authorised HTTP requests the Drive backup needs: listing files page by page, and
 * creating, updating, reading, downloading and trashing backup files. requestFor builds each
 * request with fixed attributes. driveRequest sends it after checking the endpoint and the stop
 * token, adds the bearer token and renews it once on a 401. When a caller asks for manual
 * redirects, driveRequest follows checked redirects one hop at a time. send carries a single
 * transfer and caps how many bytes it reads. Failures come back as SyncError values, and file ids
 * are checked before they are put into a path.
 */
#include "drive/drive_file_client.h"

#include "drive/clipboard_drive_upload_policy.h"
#include "drive/drive_download_redirects.h"
#include "platform/log_categories.h"
#include "drive/google_error_answer.h"
#include "drive/google_drive_settings.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/message_format.h"
#include "platform/reply_size_cap.h"
#include "platform/tls_configuration.h"
#include "platform/uuid_text.h"
#include "platform/web_session.h"
#include "platform/error_detail.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUuid>

#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace kelmar {
namespace {

using json = nlohmann::json;

// Restricts each listed file to id, name, modifiedTime and size, plus the token for the next page.
const QString fileFields = QStringLiteral("nextPageToken,files(id,name,modifiedTime,size)");

SyncError invalidFileID()
{
    // Logs the refusal and returns the same error kind as an unreadable answer, so a malformed id
    // ends like a malformed answer.
    qCWarning(lcDrive) << "Refused a Drive file id that is not plain letters, digits, '-' and '_'";
    return SyncError(SyncError::Kind::invalidServerResponse);
}

} // namespace

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless decoding with a hasError check refuses the whole text on any invalid UTF-8
    // sequence, instead of passing on replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString encodedQueryItem(const QString& name, const QString& value)
{
    // Both name and value are percent-encoded, so characters such as '&', '=' or spaces inside a
    // Drive query cannot split the query string.
    return QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=')
        + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void applyGoogleRequestDefaults(QNetworkRequest& request)
{
    // Google requests use no disk cache and no cookies, and redirects stay within one origin
    // unless a caller switches to manual redirects. Every request also gets the transfer timeout
    // and the program's TLS configuration.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(DriveFileClient::requestTimeoutMilliseconds);
    request.setSslConfiguration(trustedTlsConfiguration());
}

DriveFileClient::DriveFileClient(QNetworkAccessManager* session, QUrl driveBaseURL, DriveAccessTokenSource tokens,
                                 DriveAccessTokenRenewal renewal, std::stop_token operation)
    : session_(session), base_(std::move(driveBaseURL)), tokens_(std::move(tokens)), renewal_(std::move(renewal)),
      operation_(std::move(operation))
{
}

QNetworkAccessManager* DriveFileClient::makeSession(QObject* parent)
{
    // Like the account's session, but following redirects within one origin.
    QNetworkAccessManager* session = makeWebSession(parent, requestTimeoutMilliseconds);
    session->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    return session;
}

QNetworkRequest DriveFileClient::requestFor(const QString& path, const QString& encodedQuery) const
{
    QString address = base_.toString(QUrl::FullyEncoded);
    // Trailing slashes of the base are dropped before the path is added, so a base ending in '/'
    // does not produce '//'.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    address += path;
    if (!encodedQuery.isEmpty())
        address += QLatin1Char('?') + encodedQuery;
    // The query is already percent-encoded, so the whole address is parsed as encoded text in
    // strict mode and passed on as it is.
    QNetworkRequest request(QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode));
    applyGoogleRequestDefaults(request);
    return request;
}

SyncError DriveFileClient::answerFailure(int status, const QByteArray& body)
{
    // googleAnswerText turns the status and body into the error's text.
    return SyncError(SyncError::Kind::driveRequestFailed, googleAnswerText(status, body));
}

QCoro::Task<DriveFileClient::Answer> DriveFileClient::send(QNetworkRequest request, QByteArray method, QByteArray body,
                                                           qint64 contentLimit)
{
    Answer answer;
    // Without a session nothing is sent, and the answer fails as an invalid server response.
    if (!session_) {
        answer.failure = SyncError(SyncError::Kind::invalidServerResponse);
        co_return answer;
    }
    QNetworkReply* reply = session_->sendCustomRequest(request, method, body);
    // The reply is freed through deleteLater on every path out of this coroutine, early returns
    // included.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Every answer is taken out of the reply as it arrives, so it is held once, and the
    // transfer is stopped once it passes its cap (announced, delivered or read); an answer
    // without a length would otherwise be held whole first. A file's content has the cap
    // its caller gives, on every hop of its redirects (the hosts Google serves content from
    // answer with no "alt" in their addresses); every other answer is JSON, and none comes
    // near its cap.
    const bool fileContent = contentLimit > 0;
    const qint64 limit = fileContent ? contentLimit : maximumJsonAnswerBytes;
    capReplySize(reply, limit);
    // The buffer is shared with the two handlers below and is what the answer's body is finally
    // moved out of.
    auto content = std::make_shared<QByteArray>();
    // The announced length is reserved only when it lies within the cap, so a huge announced
    // length cannot cause a huge allocation.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, content, limit] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > 0 && announced <= limit)
            content->reserve(static_cast<qsizetype>(announced));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, content, limit] {
        if (replyPassedSizeCap(reply))
            return;
        // Read straight into the content: one copy, however large it grows.
        const qint64 take = std::min(reply->bytesAvailable(), std::max<qint64>(limit - content->size(), 0));
        const qsizetype at = content->size();
        content->resize(at + static_cast<qsizetype>(take));
        const qint64 got = reply->read(content->data() + at, take);
        // A failed read returns -1, so the buffer shrinks back to what was actually read and never
        // below at.
        content->resize(at + static_cast<qsizetype>(std::max<qint64>(got, 0)));
        countBytesTakenFromReply(reply, got);
        // Bytes left unread after a take mean the answer reached the cap with more still coming,
        // so the transfer is stopped.
        if (reply->bytesAvailable() > 0)
            stopReplyPastSizeCap(reply);
    });
    co_await qCoro(reply).waitForFinished();
    // Disconnecting the handlers once the reply has finished keeps a late readyRead from writing
    // into content while the rest is read below.
    QObject::disconnect(reply, nullptr, reply, nullptr);

    // A file that passes the caller's cap is reported as too large. A JSON answer past its cap is
    // treated as an unreadable answer.
    if (replyPassedSizeCap(reply)) {
        if (fileContent) {
            qCWarning(lcDrive) << "A Drive file passed" << limit << "bytes; its download was stopped.";
            answer.failure = SyncError(SyncError::Kind::backupTooLarge);
        } else {
            qCWarning(lcDrive) << "A Drive answer passed" << maximumJsonAnswerBytes << "bytes and was dropped.";
            answer.failure = SyncError(SyncError::Kind::invalidServerResponse);
        }
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Appends anything still buffered when the reply finished, so bytes not taken by the last
    // readyRead are kept.
    content->append(reply->readAll());
    answer.body = std::move(*content);
    // A connection that ended in the middle of the answer leaves its status line behind:
    // the body is only a part, so the answer is the network's failure (errors below 200
    // are the network's and the proxy's; from 200 on they stand for HTTP statuses).
    const bool cutOff = reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied;
    // A reply with no HTTP status and no network error counts as an invalid server response.
    if (!status.isValid() || cutOff) {
        if (reply->error() != QNetworkReply::NoError) {
            qCInfo(lcDrive) << "Drive request failed:" << reply->error();
            answer.failure =
                SyncError(SyncError::Kind::transport, ErrorDetail::network(reply->error(), reply->errorString(), lcDrive()));
        } else {
            answer.failure = SyncError(SyncError::Kind::invalidServerResponse);
        }
        co_return answer;
    }
    answer.status = status.toInt();
    // The raw Location header is kept so driveRequest can resolve it against the current URL when
    // following a redirect.
    answer.location = reply->rawHeader("Location");
    co_return answer;
}

QCoro::Task<Expected<QByteArray, SyncError>> DriveFileClient::driveRequest(QNetworkRequest request, QByteArray method,
                                                                           QByteArray body, qint64 contentLimit)
{
    // The endpoint check runs before any token is fetched, so an address it refuses is never sent
    // the bearer token.
    if (!GoogleDriveSettings::isAcceptedEndpoint(request.url()))
        co_return unexpected(SyncError(SyncError::Kind::notConfigured,
                                       KELMAR_MESSAGE("Google Drive backup is not configured: its Google addresses must be https addresses.")));
    // A stopped operation ends here, before a token is asked for.
    if (operationEnded())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    auto token = co_await tokens_();
    if (!token)
        co_return unexpected(token.error());

    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    auto sending = send(request, method, body, contentLimit);
    Answer answer = co_await std::move(sending);
    if (answer.status == 401 && renewal_) {
        // Google may end a token before its time; one renewal and one more try, no more.
        qCInfo(lcDrive) << "Drive refused the access token; renewing it once";
        auto renewing = renewal_();
        const auto renewed = co_await std::move(renewing);
        if (!renewed)
            co_return unexpected(renewed.error());
        request.setRawHeader("Authorization", "Bearer " + renewed->toUtf8());
        auto again = send(request, method, body, contentLimit);
        answer = co_await std::move(again);
    }

    // Redirects are followed here only when the caller chose manual redirects, as downloadBackup
    // does. Otherwise the session's same-origin policy handles them, and a 3xx that reaches here
    // falls through as a refusal.
    const bool followsRedirects =
        request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() == QNetworkRequest::ManualRedirectPolicy;
    // Each hop needs a 3xx status and a Location. hop counts the hops already taken, so
    // maximumRedirects hops are followed and the next one is refused.
    for (int hop = 0; followsRedirects && answer.status >= 300 && answer.status <= 399 && !answer.location.isEmpty(); ++hop) {
        // A relative Location is resolved against the current hop's address, not against the Drive
        // base.
        const QUrl target = request.url().resolved(QUrl::fromEncoded(answer.location, QUrl::StrictMode));
        if (hop == maximumRedirects || !isFollowedDriveRedirect(base_, target)) {
            qCWarning(lcDrive) << "Refused a Drive download redirect to" << target.scheme() << target.host();
            co_return unexpected(SyncError(SyncError::Kind::driveRequestFailed,
                                           KELMAR_MESSAGE("Google Drive redirected a download to an address outside Google, so it was not followed.")));
        }
        // The token stays with the origin it was issued for.
        if (!isSameDriveOrigin(request.url(), target))
            request.setRawHeader("Authorization", QByteArray());
        request.setUrl(target);
        // Every hop is a GET without a body under the same content cap, whatever the first
        // request's method. A 401 on a hop is not renewed.
        auto following = send(request, QByteArrayLiteral("GET"), QByteArray(), contentLimit);
        answer = co_await std::move(following);
    }

    // A transport failure or a cap overrun on the last send takes precedence over any status.
    if (answer.failure)
        co_return unexpected(*answer.failure);
    // Only 2xx answers give their body. Any other status, including a 3xx without Location,
    // becomes a driveRequestFailed error carrying Google's text.
    if (answer.status >= 200 && answer.status <= 299)
        co_return answer.body;
    qCInfo(lcDrive).noquote() << "Drive refused a request:" << googleRefusalForLog(answer.status, answer.body);
    co_return unexpected(answerFailure(answer.status, answer.body));
}

QCoro::Task<Expected<QByteArray, SyncError>> DriveFileClient::get(QString path, QString encodedQuery)
{
    auto result = co_await driveRequest(requestFor(path, encodedQuery), QByteArrayLiteral("GET"));
    co_return result;
}

QCoro::Task<Expected<DriveFileClient::ListedPages, SyncError>> DriveFileClient::listPages(QString query, int pageSize,
                                                                                         std::optional<QString> orderBy)
{
    ListedPages listed;
    std::optional<QString> pageToken;
    // Keeps asking with the previous page's token until an answer has no nextPageToken, repeating
    // the full query each time.
    while (true) {
        QStringList items{encodedQueryItem(QStringLiteral("q"), query),
                          encodedQueryItem(QStringLiteral("spaces"), QStringLiteral("drive")),
                          encodedQueryItem(QStringLiteral("pageSize"), QString::number(pageSize))};
        if (orderBy)
            items.append(encodedQueryItem(QStringLiteral("orderBy"), *orderBy));
        items.append(encodedQueryItem(QStringLiteral("fields"), fileFields));
        if (pageToken)
            items.append(encodedQueryItem(QStringLiteral("pageToken"), *pageToken));
        auto body = co_await get(QStringLiteral("/drive/v3/files"), items.join(QLatin1Char('&')));
        if (!body)
            co_return unexpected(body.error());
        auto page = DriveFileList::decode(*body);
        if (!page)
            co_return unexpected(page.error());
        // pages counts the answers, so listFiles can tell a one-page listing from a longer one.
        ++listed.pages;
        // A file changed or made between two pages can move a file the listing already
        // gave onto a later page: each file is listed once, as the latest page shows it
        // (twice, a main archive would be both the one kept and one trashed).
        for (const ClipboardDriveBackup& file : page->files)
            takeListedFile(listed.files, file);
        if (!page->nextPageToken)
            co_return listed;
        pageToken = page->nextPageToken;
    }
}

void DriveFileClient::takeListedFile(QList<ClipboardDriveBackup>& files, const ClipboardDriveBackup& file)
{
    // Files are matched by id only. A later copy replaces the earlier one in place, so the list
    // keeps the order in which files were first seen.
    const auto given = std::find_if(files.begin(), files.end(), [&file](const ClipboardDriveBackup& each) { return each.id == file.id; });
    if (given == files.end())
        files.append(file);
    else
        *given = file;
}

QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> DriveFileClient::listFiles(QString query, int pageSize,
                                                                                       std::optional<QString> orderBy)
{
    auto first = co_await listPages(query, pageSize, orderBy);
    if (!first)
        co_return unexpected(first.error());
    // A single page cannot shift under a page token, so one pass is enough.
    if (first->pages == 1)
        co_return first->files;
    // A file trashed between two pages moves the later ones a place back, so a page
    // token that names a place skips one (the deletions file, say). A second pass gives
    // what the first skipped; one that went to the trash meanwhile is asked for by id
    // before it is read, as one a lagging listing shows.
    auto second = co_await listPages(query, pageSize, orderBy);
    if (!second)
        co_return unexpected(second.error());
    QList<ClipboardDriveBackup> files = std::move(first->files);
    // Files from the second pass replace their first-pass entries or are appended; a file found
    // only by the first pass stays.
    for (const ClipboardDriveBackup& file : std::as_const(second->files))
        takeListedFile(files, file);
    // Merging two passes breaks the requested order, so the newest-first listing is sorted again
    // by modifiedTime compared as text.
    if (orderBy == QStringLiteral("modifiedTime desc"))
        std::stable_sort(files.begin(), files.end(), [](const ClipboardDriveBackup& left, const ClipboardDriveBackup& right) {
            return left.modifiedTime.value_or(QString()) > right.modifiedTime.value_or(QString());
        });
    co_return files;
}

QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> DriveFileClient::listBackups()
{
    // A backup is a live file that either has the main archive's name or carries the archive
    // marker property; Drive returns the most recently changed first.
    const QString query = QStringLiteral("trashed = false and (name = '%1' or appProperties has { key='%2' and value='1' })")
                              .arg(ClipboardDriveUploadPolicy::mainArchiveName(),
                                   QString::fromUtf8(CloudClipboardArchiveFiles::archiveMarkerKey));
    auto result = co_await listFiles(query, 100, QStringLiteral("modifiedTime desc"));
    co_return result;
}

QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> DriveFileClient::listDeltaFiles()
{
    const QString query = QStringLiteral("trashed = false and appProperties has { key='%1' and value='1' }")
                              .arg(QString::fromUtf8(CloudClipboardArchiveFiles::deltaMarkerKey));
    // Delta files are found by their marker alone, in pages of 1000 and in no requested order.
    auto result = co_await listFiles(query, 1000, std::nullopt);
    co_return result;
}

QByteArray DriveFileClient::uploadMetadata(const QString& name, bool isDelta, const QStringList& sources)
{
    json properties = json::object();
    // A file gets exactly one marker, either the delta one or the archive one, set to markerValue.
    properties[isDelta ? CloudClipboardArchiveFiles::deltaMarkerKey : CloudClipboardArchiveFiles::archiveMarkerKey] =
        CloudClipboardArchiveFiles::markerValue;
    // Sources are stored as properties numbered from 1. When there are more than maximumSources,
    // none are stored.
    if (sources.size() <= CloudClipboardArchiveFiles::maximumSources)
        for (qsizetype index = 0; index < sources.size(); ++index)
            properties[CloudClipboardArchiveFiles::sourceKeyPrefix + std::to_string(index + 1)] = sources.at(index).toStdString();
    json metadata = json::object();
    metadata["name"] = name.toStdString();
    metadata["mimeType"] = CloudClipboardArchiveFiles::contentType;
    metadata["appProperties"] = properties;
    return QByteArray::fromStdString(metadata.dump());
}

QByteArray DriveFileClient::multipartBody(const QByteArray& boundary, const QByteArray& metadata, const QByteArray& content)
{
    QByteArray body;
    body.reserve(content.size() + metadata.size() + 4 * boundary.size() + 160);
    // Builds a multipart/related body: the JSON metadata part first, then the content part, closed
    // by the boundary followed by "--".
    body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    body += metadata;
    body += "\r\n--" + boundary + "\r\nContent-Type: application/json\r\n\r\n";
    body += content;
    body += "\r\n--" + boundary + "--";
    return body;
}

QCoro::Task<Expected<std::optional<DriveFileRevision>, SyncError>> DriveFileClient::createBackup(QByteArray data,
                                                                                                QString name, bool isDelta,
                                                                                                QStringList sources)
{
    // A fresh UUID in the boundary makes it unlikely to appear inside the content.
    const QByteArray boundary = "Kelmar-" + uuidText(QUuid::createUuid()).toLatin1();
    // The answer names the revision made, like an update's.
    const QString query = QStringLiteral("uploadType=multipart&")
        + encodedQueryItem(QStringLiteral("fields"), DriveFileRevision::requestedFields());
    QNetworkRequest request = requestFor(QStringLiteral("/upload/drive/v3/files"), query);
    request.setRawHeader("Content-Type", "multipart/related; boundary=" + boundary);
    auto answer = co_await driveRequest(request, QByteArrayLiteral("POST"),
                                        multipartBody(boundary, uploadMetadata(name, isDelta, sources), data));
    if (!answer)
        co_return unexpected(answer.error());
    // The file exists either way; without a readable revision only its copies are not kept.
    auto created = DriveFileRevision::decode(*answer);
    // A revision that cannot be read, or whose id isDriveFileID refuses, gives success with no
    // revision rather than an error.
    if (!created || !isDriveFileID(created->file.id))
        co_return std::optional<DriveFileRevision>();
    co_return std::optional<DriveFileRevision>(std::move(*created));
}

QCoro::Task<Expected<DriveFileRevision, SyncError>> DriveFileClient::updateBackup(QString fileID, QByteArray data)
{
    // The id goes straight into the path, so only ids that isDriveFileID accepts are sent.
    if (!isDriveFileID(fileID))
        co_return unexpected(invalidFileID());
    // uploadType=media replaces only the file's content; the name and properties stay as they
    // were.
    const QString query = QStringLiteral("uploadType=media&")
        + encodedQueryItem(QStringLiteral("fields"), DriveFileRevision::requestedFields());
    QNetworkRequest request = requestFor(QStringLiteral("/upload/drive/v3/files/") + fileID, query);
    request.setRawHeader("Content-Type", "application/json");
    auto answer = co_await driveRequest(request, QByteArrayLiteral("PATCH"), data);
    if (!answer)
        co_return unexpected(answer.error());
    co_return DriveFileRevision::decode(*answer);
}

QCoro::Task<Expected<DriveFileRevision, SyncError>> DriveFileClient::fileRevision(QString fileID)
{
    if (!isDriveFileID(fileID))
        co_return unexpected(invalidFileID());
    auto answer = co_await get(QStringLiteral("/drive/v3/files/") + fileID,
                               encodedQueryItem(QStringLiteral("fields"), DriveFileRevision::requestedFields()));
    if (!answer)
        co_return unexpected(answer.error());
    co_return DriveFileRevision::decode(*answer);
}

QCoro::Task<Expected<std::optional<QByteArray>, SyncError>> DriveFileClient::downloadBackup(QString fileID,
                                                                                          qint64 maximumBytes)
{
    // A refused id is logged and returned as an empty result rather than an error, unlike the
    // other calls.
    if (!isDriveFileID(fileID)) {
        (void)invalidFileID();
        co_return std::optional<QByteArray>();
    }
    QNetworkRequest request = requestFor(QStringLiteral("/drive/v3/files/") + fileID, QStringLiteral("alt=media"));
    // Checked and followed here, one hop at a time (see driveRequest).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // maximumBytes caps this download and each of its redirect hops.
    auto answer = co_await driveRequest(request, QByteArrayLiteral("GET"), QByteArray(), maximumBytes);
    if (!answer)
        co_return unexpected(answer.error());
    co_return std::optional<QByteArray>(std::move(*answer));
}

QCoro::Task<Expected<void, SyncError>> DriveFileClient::trashFile(ClipboardDriveBackup file)
{
    // Sets only the trashed flag and leaves the file's properties as they are.
    auto result = co_await patchToTrash(std::move(file), QByteArrayLiteral("{\"trashed\":true}"));
    co_return result;
}

QCoro::Task<Expected<void, SyncError>> DriveFileClient::trashWithBackup(ClipboardDriveBackup file)
{
    // The mark goes with the trashing, in one change: no moment has the file trashed unmarked.
    json body = json::object();
    body["trashed"] = true;
    body["appProperties"] = json::object({{CloudClipboardArchiveFiles::trashedWithBackupKey, CloudClipboardArchiveFiles::markerValue}});
    auto result = co_await patchToTrash(std::move(file), QByteArray::fromStdString(body.dump()));
    co_return result;
}

QCoro::Task<Expected<void, SyncError>> DriveFileClient::patchToTrash(ClipboardDriveBackup file, QByteArray body)
{
    if (!isDriveFileID(file.id))
        co_return unexpected(invalidFileID());
    // Sends a PATCH to the metadata endpoint rather than the upload one, and the answer's body is
    // not read.
    QNetworkRequest request = requestFor(QStringLiteral("/drive/v3/files/") + file.id);
    request.setRawHeader("Content-Type", "application/json");
    auto answer = co_await driveRequest(request, QByteArrayLiteral("PATCH"), body);
    if (!answer)
        co_return unexpected(answer.error());
    co_return {};
}

} // namespace kelmar
