/*
 * Reads and writes the account identity file. decode builds a ReelCloudDiskState through strict
 * helpers (items inside partitions inside the state) and also keeps each partition's original JSON
 * text. encode assembles the file by hand: it reuses that text for every partition that still
 * decodes to the same value and re-encodes the rest. load treats a missing file as the empty
 * state, and moves an unreadable or undecodable file aside before reporting the failure. write
 * makes the private folder first, then replaces the file atomically.
 */
#include "account/reel_cloud_identity_file.h"

#include "platform/log_categories.h"
#include "account/strict_json.h"
#include "platform/durable_file.h"
#include "platform/message_format.h"
#include "platform/uuid_text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace kelmar {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;
using namespace strictjson;

Expected<QUrl, QString> absoluteUrl(const QString& text, const char* member)
{
    // StrictMode refuses text that tolerant parsing would repair, and a URL without a scheme
    // counts as relative, so "/a.mp4" fails here too.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return unexpected(QStringLiteral("The member \"%1\" is not a valid URL.").arg(QLatin1String(member)));
    return url;
}

// Members are read in a fixed order, and the first failure ends decoding with its own message. "h"
// is the only member that may be absent, but when present it must still be an absolute URL.
Expected<ReelCloudItem, QString> decodeItem(const json& object)
{
    if (!object.is_object())
        return unexpected(QStringLiteral("An item is not a JSON object."));
    KELMAR_TAKE(idText, requiredString(object, "i"));
    const auto id = parseUuidText(idText);
    if (!id)
        return unexpected(QStringLiteral("The member \"i\" is not a valid UUID."));
    KELMAR_TAKE(title, requiredString(object, "t"));
    KELMAR_TAKE(sourceText, requiredString(object, "u"));
    KELMAR_TAKE(source, absoluteUrl(sourceText, "u"));
    KELMAR_TAKE(thumbnailText, optionalString(object, "h"));
    std::optional<QUrl> thumbnail;
    if (thumbnailText) {
        KELMAR_TAKE(url, absoluteUrl(*thumbnailText, "h"));
        thumbnail = url;
    }
    KELMAR_TAKE(format, requiredString(object, "f"));
    KELMAR_TAKE(bytes, requiredInteger(object, "b"));
    KELMAR_TAKE(downloadedAt, requiredString(object, "d"));
    return ReelCloudItem{*id, title, source, thumbnail, format, bytes, downloadedAt};
}

// A single bad entry fails the whole list, and through decodePartition the whole file; an empty
// array gives an empty list.
Expected<QList<ReelCloudItem>, QString> decodeItems(const json& object, const char* member)
{
    KELMAR_TAKE(list, requiredOfType(object, member, json::value_t::array));
    QList<ReelCloudItem> items;
    for (const json& entry : *list) {
        KELMAR_TAKE(item, decodeItem(entry));
        items.append(std::move(item));
    }
    return items;
}

Expected<ReelCloudPartition, QString> decodePartition(const json& object)
{
    if (!object.is_object())
        return unexpected(QStringLiteral("A partition is not a JSON object."));
    KELMAR_TAKE(pending, decodeItems(object, "pending"));
    KELMAR_TAKE(items, decodeItems(object, "items"));
    KELMAR_TAKE(totalCount, requiredInteger(object, "totalCount"));
    KELMAR_TAKE(totalBytes, requiredInteger(object, "totalBytes"));
    // Only lastSync may be absent; the two totals are stored as read and not checked against the
    // lists.
    KELMAR_TAKE(lastSync, optionalString(object, "lastSync"));
    return ReelCloudPartition{pending, items, totalCount, totalBytes, lastSync};
}

// Writes the keys in the order decodeItem reads them, through ordered_json so the dump keeps that
// order. "h" is left out when there is no thumbnail, which decoding reads back as none.
ordered encodeItem(const ReelCloudItem& item)
{
    ordered object = ordered::object();
    object["i"] = toJsonString(uuidText(item.id));
    object["t"] = toJsonString(item.title);
    object["u"] = toJsonString(item.source.toString(QUrl::FullyEncoded));
    if (item.thumbnail)
        object["h"] = toJsonString(item.thumbnail->toString(QUrl::FullyEncoded));
    object["f"] = toJsonString(item.format);
    object["b"] = item.bytes;
    object["d"] = toJsonString(item.downloadedAt);
    return object;
}

ordered encodePartition(const ReelCloudPartition& partition)
{
    ordered pending = ordered::array();
    for (const auto& item : partition.pending)
        pending.push_back(encodeItem(item));
    ordered items = ordered::array();
    for (const auto& item : partition.items)
        items.push_back(encodeItem(item));
    ordered object = ordered::object();
    object["pending"] = std::move(pending);
    object["items"] = std::move(items);
    object["totalCount"] = partition.totalCount;
    object["totalBytes"] = partition.totalBytes;
    if (partition.lastSync)
        object["lastSync"] = toJsonString(*partition.lastSync);
    return object;
}

// A partition's text as read when it still says exactly this partition, else its encoding.
QByteArray partitionText(const ReelCloudPartition& partition, const QByteArray* asRead)
{
    // The stored text is reused only when it still parses and decodes to a value equal to this
    // partition; a partition that differs from its text, or has none, gets a fresh compact
    // encoding.
    if (asRead) {
        if (const auto object = parseObject(*asRead)) {
            if (const auto decoded = decodePartition(*object); decoded && *decoded == partition)
                return *asRead;
        }
    }
    return QByteArray::fromStdString(encodePartition(partition).dump());
}

} // namespace

QByteArray ReelCloudDiskState::encode() const
{
    // Put together by hand: the partitions' own texts go in unchanged.
    QByteArray bytes = "{";
    // No user means no "user" member at all, which decode reads the same as a null one.
    if (user)
        bytes += "\"user\":" + QByteArray::fromStdString(user->toJson().dump()) + ',';
    bytes += "\"partitions\":{";
    // QMap walks its keys in sorted order, so partitions are written in key order, with a comma
    // before every entry but the first.
    for (auto it = partitions.cbegin(); it != partitions.cend(); ++it) {
        if (it != partitions.cbegin())
            bytes += ',';
        const auto asRead = partitionTexts.constFind(it.key());
        // The key is dumped as a JSON string, so quotes or backslashes in it stay valid JSON.
        bytes += QByteArray::fromStdString(json(toJsonString(it.key())).dump()) + ':'
                 + partitionText(it.value(), asRead == partitionTexts.cend() ? nullptr : &*asRead);
    }
    bytes += "}}";
    return bytes;
}

Expected<ReelCloudDiskState, QString> ReelCloudDiskState::decode(const QByteArray& bytes)
{
    KELMAR_TAKE(object, parseObject(bytes));
    ReelCloudDiskState state;
    // A missing "user" and "user": null both leave the state without a user.
    if (const auto found = object.find("user"); found != object.end() && !found->is_null()) {
        KELMAR_TAKE(user, ReelCloudUser::fromJson(*found));
        state.user = user;
    }
    KELMAR_TAKE(map, requiredOfType(object, "partitions", json::value_t::object));
    for (auto it = map->begin(); it != map->end(); ++it) {
        KELMAR_TAKE(partition, decodePartition(it.value()));
        state.partitions.insert(QString::fromStdString(it.key()), std::move(partition));
    }
    // When the partition texts cannot be taken, decoding still succeeds without them, and encode
    // then re-encodes every partition.
    if (auto texts = memberTexts(bytes, "partitions"))
        state.partitionTexts = std::move(*texts);
    return state;
}

namespace ReelCloudIdentityFile {

Expected<ReelCloudDiskState, ReelCloudError> load(const QString& path)
{
    struct stat info {};
    // Only ENOENT means there is no file. lstat does not follow links, so a dangling link counts
    // as present and goes on to the read.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
        return ReelCloudDiskState{};
    auto bytes = readWholeFile(path);
    QString problem;
    if (!bytes) {
        problem = bytes.error().description();
    } else if (auto state = ReelCloudDiskState::decode(*bytes)) {
        return std::move(*state);
    } else {
        problem = state.error();
    }
    // Kept aside rather than overwritten by the next write.
    const QString aside = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentSecsSinceEpoch());
    // Only a successful rename is logged. If the rename fails, the file stays where it is, and the
    // failure is returned either way.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
        qCWarning(lcAccount) << "The account identity file could not be read and was kept as" << aside;
    return unexpected(ReelCloudError::failure(problem));
}

Expected<void, ReelCloudError> write(const QString& path, const ReelCloudDiskState& state)
{
    // The folder comes first; a folder failure returns before any file is written.
    if (auto folder = createPrivateFolder(QFileInfo(path).path()); !folder)
        return unexpected(ReelCloudError::failure(folder.error().description()));
    if (auto written = writeFileAtomically(path, state.encode()); !written)
        return unexpected(ReelCloudError::failure(written.error().description()));
    return {};
}

} // namespace ReelCloudIdentityFile
} // namespace kelmar
