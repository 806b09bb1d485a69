#include "updates/update_download.h"

#include "platform/file_digest.h"
#include "platform/message_format.h"
#include "platform/paths.h"
#include "platform/uuid_text.h"
#include "updates/app_release_catalog.h"
#include "updates/release_source.h"
#include "platform/log_categories.h"
#include "platform/posix_error.h"
#include "platform/reply_size_cap.h"
#include "platform/error_detail.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kelmar {
namespace {

constexpr int requestTimeoutMilliseconds = 30'000;
constexpr int resourceTimeoutMilliseconds = 1'800'000;

UpdateDownloadError mismatch()
{
    return UpdateDownloadError{UpdateDownloadError::Kind::checksumMismatch, {}};
}

UpdateDownloadError transport(QString description)
{
    return UpdateDownloadError{UpdateDownloadError::Kind::transport, std::move(description)};
}

} // namespace

QString UpdateDownloadError::description() const
{
    if (kind == Kind::checksumMismatch)
        return KELMAR_MESSAGE("The downloaded tool did not match its published SHA-256 checksum.");
    return transportDescription;
}

std::optional<QString> privateDownloadFolder()
{
    const QString folder = privateTemporaryDirectory();
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::getuid() || (status.st_mode & 0777) != 0700)
        return std::nullopt;
    return folder;
}

namespace {

// Downloads into the new private file at partPath and verifies it; the caller removes
// the file when this fails.
QCoro::Task<Expected<void, UpdateDownloadError>> downloadInto(QNetworkAccessManager* network, int fd, QString partPath,
                                                              UpdateDownloadRequest download,
                                                              std::function<void(double)> progress)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        co_return unexpected(transport(ErrorDetail::file(file.error(), file.errorString(), lcUpdates())));
    }

    const QNetworkRequest request = releaseRequest(download.url, requestTimeoutMilliseconds);
    QNetworkReply* reply = network->get(request);
    // The handlers below refer to this task's locals: they are cut off before the task ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    QTimer::singleShot(resourceTimeoutMilliseconds, reply, &QNetworkReply::abort);
    bool refusedRedirect = false;
    bool writeFailed = false;
    bool stopped = false; // no further byte is written once the transfer is being stopped
    // Aborts are queued: aborting inside a reply's own signal would finish the reply, and
    // resume this task, while that signal is still being delivered.
    qint64 written = 0;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&, reply](const QUrl& to) {
        if (ReleaseCatalogRules::isAllowedReleaseOrigin(to, download.releaseHost)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            refusedRedirect = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    // The size guard: the first byte beyond the promised size ends the transfer, whether it
    // is announced, delivered or read.
    capReplySize(reply, std::max<qint64>(download.expectedBytes, 0));
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        const QByteArray chunk = reply->readAll();
        if (stopped || replyPassedSizeCap(reply) || chunk.isEmpty())
            return;
        countBytesTakenFromReply(reply, chunk.size());
        if (written + chunk.size() > download.expectedBytes) {
            stopped = true;
            stopReplyPastSizeCap(reply);
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            writeFailed = stopped = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        written += chunk.size();
        if (progress)
            progress(std::min(0.999, double(written) / double(download.expectedBytes)));
    });
    co_await qCoro(reply).waitForFinished();
    if (!stopped && reply->bytesAvailable() > 0)
        Q_EMIT reply->readyRead();
    const bool oversized = replyPassedSizeCap(reply);
    const bool flushed = file.flush() && ::fsync(file.handle()) == 0;
    file.close();

    if (refusedRedirect)
        co_return unexpected(mismatch());
    if (oversized)
        co_return unexpected(transport(KELMAR_MESSAGE("The download was cancelled: the server sent more than the published size.")));
    if (writeFailed || !flushed)
        co_return unexpected(transport(KELMAR_MESSAGE("The download could not be written to the temporary folder.")));
    // No HTTP answer at all, or a transfer stopped by the size guard or a time-out.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        || reply->error() == QNetworkReply::OperationCanceledError)
        co_return unexpected(transport(ErrorDetail::network(reply->error(), reply->errorString(), lcUpdates())));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299 || !ReleaseCatalogRules::isAllowedReleaseOrigin(reply->url(), download.releaseHost)
        || QFileInfo(partPath).size() != download.expectedBytes)
        co_return unexpected(mismatch());

    // The digest reads the whole file, so it runs on a worker thread.
    // WORKAROUND(g++ 12): a lambda with captures written inside a co_await expression is
    // copied without its captures' reference counts, so the future is made first.
    auto digesting = QtConcurrent::run([partPath] { return sha256OfFile(partPath, false); });
    const auto digest = co_await digesting;
    if (!digest || lowerHexText(*digest) != download.expectedSha256.toLower())
        co_return unexpected(mismatch());

    qCInfo(lcUpdates) << "Update archive downloaded and verified," << written << "bytes";
    co_return {};
}

} // namespace

QCoro::Task<Expected<QString, UpdateDownloadError>> downloadVerifiedUpdate(QNetworkAccessManager* network,
                                                                           UpdateDownloadRequest download,
                                                                           std::function<void(double)> progress)
{
    const std::optional<QString> folder = privateDownloadFolder();
    if (!folder)
        co_return unexpected(transport(KELMAR_MESSAGE("The private temporary folder is missing or not private.")));
    const QString partPath = *folder + QStringLiteral("/Kelmar-VerifiedDownload-") + uuidText(QUuid::createUuid())
                             + QStringLiteral(".zip");
    const int fd = ::open(QFile::encodeName(partPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        co_return unexpected(transport(PosixError{errno}.text()));
    const auto verified = co_await downloadInto(network, fd, partPath, std::move(download), std::move(progress));
    if (!verified) {
        QFile::remove(partPath);
        co_return unexpected(verified.error());
    }
    const QString archive = *folder + QStringLiteral("/Kelmar-Update-") + uuidText(QUuid::createUuid()) + QStringLiteral(".zip");
    if (::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(archive).constData()) != 0) {
        const int error = errno;
        QFile::remove(partPath);
        co_return unexpected(transport(PosixError{error}.text()));
    }
    co_return archive;
}

} // namespace kelmar
