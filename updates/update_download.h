#pragma once

#include "platform/expected.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class QNetworkAccessManager;

namespace kelmar {

// What one update download must match: the catalog's address, exact size and digest.
struct UpdateDownloadRequest final {
    QUrl url;
    qint64 expectedBytes = 0;     // 0 or less: every byte is too many
    QString expectedSha256;       // 64 hexadecimal digits, either case
    QString releaseHost;          // redirects and the final address must stay on it
};

// Why a download was refused. A wrong status, a refused redirect, a final address off
// the release origin, a wrong size and a wrong digest are all a checksum mismatch;
// transport errors keep their own text.
struct UpdateDownloadError final {
    enum class Kind { transport, checksumMismatch };
    Kind kind = Kind::transport;
    QString transportDescription;

    // The English text shown after the download failure prefix.
    QString description() const;
};

// The private temporary folder of this user when it is really private: a folder (not a
// link) owned by this user with mode 0700. Nothing otherwise.
std::optional<QString> privateDownloadFolder();

// Downloads the archive into the private temporary folder and verifies it: HTTP status,
// final address, exact size (the transfer stops at the first byte over the size) and
// the SHA-256, computed off the GUI thread. Progress reports the fraction written,
// capped below 1. On success the verified file is "Kelmar-Update-<UUID>.zip" in that
// folder; on any failure nothing of the download is left on disk.
QCoro::Task<Expected<QString, UpdateDownloadError>> downloadVerifiedUpdate(QNetworkAccessManager* network,
                                                                           UpdateDownloadRequest request,
                                                                           std::function<void(double)> progress);

} // namespace kelmar
