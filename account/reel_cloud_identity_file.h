#pragma once

#include "account/reel_cloud_error.h"
#include "account/reel_cloud_records.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kelmar {

// One download metadata record of an account, stored under single-letter keys.
struct ReelCloudItem final {
    QUuid id;
    QString title;
    QUrl source;
    std::optional<QUrl> thumbnail;
    QString format;
    qint64 bytes = 0;
    QString downloadedAt; // opaque text

    bool operator==(const ReelCloudItem&) const = default;
};

// An account's share of the identity file; kept and written back unchanged.
struct ReelCloudPartition final {
    QList<ReelCloudItem> pending;
    QList<ReelCloudItem> items;
    qint64 totalCount = 0;
    qint64 totalBytes = 0;
    std::optional<QString> lastSync; // opaque text

    bool operator==(const ReelCloudPartition&) const = default;
};

// The durable account state in "identity-v1.json": the account signed in at the last
// write and the partitions of every account ever signed in here. Never the token.
struct ReelCloudDiskState final {
    std::optional<ReelCloudUser> user;
    QMap<QString, ReelCloudPartition> partitions;
    // Each partition's JSON exactly as the file held it. The program never changes a
    // partition, so it writes each one back in these very bytes: decoding and encoding
    // again would rewrite its addresses (QUrl lower-cases a host and decodes %7e) and
    // drop members this version does not know.
    QMap<QString, QByteArray> partitionTexts;

    // The state itself; where its texts came from does not count.
    bool operator==(const ReelCloudDiskState& other) const { return user == other.user && partitions == other.partitions; }

    // Compact JSON, optional members left out; a partition still as read in its own text.
    QByteArray encode() const;
    // Strict decoding: a missing required member, a wrong type, a bad UUID or URL, or
    // an integer beyond 64 bits fails the whole file.
    static Expected<ReelCloudDiskState, QString> decode(const QByteArray& bytes);
};

// Reading and writing the identity file.
namespace ReelCloudIdentityFile {

// The empty state when the file does not exist. A file that cannot be read or decoded
// is moved aside to "<name>.unreadable-<time>" so that the next write does not
// silently destroy it; the failure is reported.
Expected<ReelCloudDiskState, ReelCloudError> load(const QString& path);

// Creates the folder (0700) and replaces the file atomically (0600).
Expected<void, ReelCloudError> write(const QString& path, const ReelCloudDiskState& state);

} // namespace ReelCloudIdentityFile
} // namespace kelmar
