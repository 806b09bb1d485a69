#include "drive/drive_file_client.h"

#include "account/reel_cloud_http_client.h"
#include "drive/drive_log.h"
#include "drive/google_drive_settings.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/message_format.h"
#include "platform/reply_size_cap.h"
#include "platform/tls_configuration.h"
#include "platform/uuid_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QUuid>

#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace kelmar {
namespace {

using json = nlohmann::json;

const QString fileFields = QStringLiteral("nextPageToken,files(id,name,modifiedTime,size)");

SyncError invalidFileID()
{
    qCWarning(lcDrive) << "Refused a Drive file id that is not plain letters, digits, '-' and '_'";
    return SyncError(SyncError::Kind::invalidServerResponse);
}

} // namespace

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString encodedQueryItem(const QString& name, const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=')
        + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void applyGoogleRequestDefaults(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(DriveFileClient::requestTimeoutMilliseconds);
    request.setSslConfiguration(trustedTlsConfiguration());
}

DriveFileClient::DriveFileClient(QNetworkAccessManager* session, QUrl driveBaseURL, DriveAccessTokenSource tokens)
    : session_(session), base_(std::move(driveBaseURL)), tokens_(std::move(tokens))
{
}

QNetworkAccessManager* DriveFileClient::makeSession(QObject* parent)
{
    // The account session already refuses cookies and caches; Drive differs only in
    // its time-out and in following redirects within one origin.
    QNetworkAccessManager* session = ReelCloudHTTPClient::makeSession(parent);
    session->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    session->setTransferTimeout(requestTimeoutMilliseconds);
    return session;
}

QNetworkRequest DriveFileClient::requestFor(const QString& path, const QString& encodedQuery) const
{
    QString address = base_.toString(QUrl::FullyEncoded);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    address += path;
    if (!encodedQuery.isEmpty())
        address += QLatin1Char('?') + encodedQuery;
    QNetworkRequest request(QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode));
    applyGoogleRequestDefaults(request);
    return request;
}

SyncError DriveFileClient::answerFailure(int status, const QByteArray& body)
{
    if (const auto text = strictUtf8(body))
        return SyncError(SyncError::Kind::driveRequestFailed, *text);
    return SyncError(SyncError::Kind::driveRequestFailed, QStringLiteral("HTTP %1").arg(status));
}

QCoro::Task<Expected<QByteArray, SyncError>> DriveFileClient::driveRequest(QNetworkRequest request, QByteArray method,
                                                                           QByteArray body)
{
    if (!GoogleDriveSettings::isAcceptedEndpoint(request.url()))
        co_return unexpected(SyncError(SyncError::Kind::notConfigured,
                                       KELMAR_MESSAGE("Google Drive backup is not configured: its Google addresses must be https addresses.")));
    auto token = co_await tokens_();
    if (!token)
        co_return unexpected(token.error());
    if (!session_)
        co_return unexpected(SyncError(SyncError::Kind::invalidServerResponse));

    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    QNetworkReply* reply = session_->sendCustomRequest(request, method, body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Every answer but a file's content is JSON, and none comes near the cap.
    const bool jsonAnswer = !QUrlQuery(request.url()).hasQueryItem(QStringLiteral("alt"));
    if (jsonAnswer)
        capReplySize(reply, maximumJsonAnswerBytes);
    co_await qCoro(reply).waitForFinished();

    if (jsonAnswer && (replyPassedSizeCap(reply) || reply->bytesAvailable() > maximumJsonAnswerBytes)) {
        qCWarning(lcDrive) << "A Drive answer passed" << maximumJsonAnswerBytes << "bytes and was dropped.";
        co_return unexpected(SyncError(SyncError::Kind::invalidServerResponse));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray answer = reply->readAll();
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError) {
            qCInfo(lcDrive) << "Drive request failed:" << reply->error();
            co_return unexpected(SyncError(SyncError::Kind::transport, reply->errorString()));
        }
        co_return unexpected(SyncError(SyncError::Kind::invalidServerResponse));
    }
    const int code = status.toInt();
    if (code >= 200 && code <= 299)
        co_return answer;
    qCInfo(lcDrive) << "Drive answered with status" << code;
    co_return unexpected(answerFailure(code, answer));
}

QCoro::Task<Expected<QByteArray, SyncError>> DriveFileClient::get(QString path, QString encodedQuery)
{
    auto result = co_await driveRequest(requestFor(path, encodedQuery), QByteArrayLiteral("GET"));
    co_return result;
}

QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> DriveFileClient::listFiles(QString query, int pageSize,
                                                                                       std::optional<QString> orderBy)
{
    QList<ClipboardDriveBackup> result;
    std::optional<QString> pageToken;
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
        result.append(page->files);
        if (!page->nextPageToken)
            co_return result;
        pageToken = page->nextPageToken;
    }
}

QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> DriveFileClient::listBackups()
{
    const QString query = QStringLiteral("trashed = false and (name = '%1' or appProperties has { key='%2' and value='1' })")
                              .arg(QString::fromUtf8(CloudClipboardArchiveFiles::mainArchiveName),
                                   QString::fromUtf8(CloudClipboardArchiveFiles::archiveMarkerKey));
    auto result = co_await listFiles(query, 100, QStringLiteral("modifiedTime desc"));
    co_return result;
}

QCoro::Task<Expected<QList<ClipboardDriveBackup>, SyncError>> DriveFileClient::listDeltaFiles()
{
    const QString query = QStringLiteral("trashed = false and appProperties has { key='%1' and value='1' }")
                              .arg(QString::fromUtf8(CloudClipboardArchiveFiles::deltaMarkerKey));
    auto result = co_await listFiles(query, 1000, std::nullopt);
    co_return result;
}

QByteArray DriveFileClient::uploadMetadata(const QString& name, bool isDelta)
{
    json properties = json::object();
    properties[isDelta ? CloudClipboardArchiveFiles::deltaMarkerKey : CloudClipboardArchiveFiles::archiveMarkerKey] =
        CloudClipboardArchiveFiles::markerValue;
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
    body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    body += metadata;
    body += "\r\n--" + boundary + "\r\nContent-Type: application/json\r\n\r\n";
    body += content;
    body += "\r\n--" + boundary + "--";
    return body;
}

QCoro::Task<Expected<void, SyncError>> DriveFileClient::createBackup(QByteArray data, QString name, bool isDelta)
{
    const QByteArray boundary = "Kelmar-" + uuidText(QUuid::createUuid()).toLatin1();
    QNetworkRequest request = requestFor(QStringLiteral("/upload/drive/v3/files"), QStringLiteral("uploadType=multipart"));
    request.setRawHeader("Content-Type", "multipart/related; boundary=" + boundary);
    auto answer = co_await driveRequest(request, QByteArrayLiteral("POST"),
                                        multipartBody(boundary, uploadMetadata(name, isDelta), data));
    if (!answer)
        co_return unexpected(answer.error());
    co_return {};
}

QCoro::Task<Expected<void, SyncError>> DriveFileClient::updateBackup(QString fileID, QByteArray data)
{
    if (!isDriveFileID(fileID))
        co_return unexpected(invalidFileID());
    QNetworkRequest request = requestFor(QStringLiteral("/upload/drive/v3/files/") + fileID, QStringLiteral("uploadType=media"));
    request.setRawHeader("Content-Type", "application/json");
    auto answer = co_await driveRequest(request, QByteArrayLiteral("PATCH"), data);
    if (!answer)
        co_return unexpected(answer.error());
    co_return {};
}

QCoro::Task<Expected<std::optional<QByteArray>, SyncError>> DriveFileClient::downloadBackup(QString fileID)
{
    if (!isDriveFileID(fileID)) {
        (void)invalidFileID();
        co_return std::optional<QByteArray>();
    }
    auto answer = co_await get(QStringLiteral("/drive/v3/files/") + fileID, QStringLiteral("alt=media"));
    if (!answer)
        co_return unexpected(answer.error());
    co_return std::optional<QByteArray>(std::move(*answer));
}

QCoro::Task<Expected<void, SyncError>> DriveFileClient::trashFile(ClipboardDriveBackup file)
{
    if (!isDriveFileID(file.id))
        co_return unexpected(invalidFileID());
    QNetworkRequest request = requestFor(QStringLiteral("/drive/v3/files/") + file.id);
    request.setRawHeader("Content-Type", "application/json");
    auto answer = co_await driveRequest(request, QByteArrayLiteral("PATCH"), QByteArrayLiteral("{\"trashed\":true}"));
    if (!answer)
        co_return unexpected(answer.error());
    co_return {};
}

} // namespace kelmar
