/*
 * Reads the JSON that the Drive API returns for file listings and for a single file's metadata
 * into this program's backup types. It also checks the shape of Drive file ids. Both decoders
 * reject a document whose entries lack a string id or name. They turn any JSON parse or type error
 * into a SyncError instead of letting it escape. DriveFileRevision additionally carries the
 * version, head revision, trashed flag and this program's own appProperties. requestedFields()
 * names the fields a single-file request must ask for so that decode finds them.
 */
#include "drive/clipboard_drive_backup.h"

#include "history/cloud_clipboard_archive_files.h"
#include "platform/message_format.h"

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

using json = nlohmann::json;

SyncError decodingError()
{
    return SyncError(SyncError::Kind::decoding, KELMAR_MESSAGE("Google Drive returned a file list that could not be read."));
}

// A missing or null key gives no value. A key that holds any other non-string type throws, and the
// callers' catch turns that into their error for the whole document.
std::optional<QString> optionalText(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw json::type_error::create(302, "not a string", nullptr);
    return QString::fromStdString(found->get<std::string>());
}

// What this program's properties on a file say of its place in a backup; properties of
// another shape are left alone.
void readBackupProperties(const json& file, DriveFileRevision& revision)
{
    // A file without appProperties, or with a non-object there, keeps the revision's defaults.
    const auto properties = file.find("appProperties");
    if (properties == file.end() || !properties->is_object())
        return;
    const auto text = [&](const std::string& key) -> std::optional<QString> {
        const auto found = properties->find(key);
        if (found == properties->end() || !found->is_string())
            return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    // The flag is set only when the property is exactly the string "1". Any other value, or a
    // missing or non-string one, leaves it false.
    revision.trashedWithBackup = text(CloudClipboardArchiveFiles::trashedWithBackupKey) == QStringLiteral("1");
    // Sources are read as numbered keys (prefix plus 1, 2, …) up to maximumSources. Reading stops
    // at the first missing or empty one, so a gap hides any numbers after it.
    for (int number = 1; number <= CloudClipboardArchiveFiles::maximumSources; ++number) {
        const auto source = text(CloudClipboardArchiveFiles::sourceKeyPrefix + std::to_string(number));
        if (!source || source->isEmpty())
            break;
        revision.sources.append(*source);
    }
}

} // namespace

Expected<DriveFileList, SyncError> DriveFileList::decode(const QByteArray& bytes)
{
    try {
        const json document = json::parse(bytes.constData(), bytes.constData() + bytes.size());
        // The top level must be an object with a "files" array; an empty array is accepted and
        // yields an empty list.
        if (!document.is_object() || !document.contains("files") || !document.at("files").is_array())
            return unexpected(decodingError());
        DriveFileList list;
        for (const json& file : document.at("files")) {
            // One malformed entry fails the whole page rather than being skipped.
            if (!file.is_object() || !file.contains("id") || !file.at("id").is_string() || !file.contains("name")
                || !file.at("name").is_string())
                return unexpected(decodingError());
            list.files.append(ClipboardDriveBackup{QString::fromStdString(file.at("id").get<std::string>()),
                                                   QString::fromStdString(file.at("name").get<std::string>()),
                                                   optionalText(file, "modifiedTime"), optionalText(file, "size")});
        }
        // With no nextPageToken, or a null one, the list is taken as the last page.
        list.nextPageToken = optionalText(document, "nextPageToken");
        return list;
    } catch (const json::exception&) {
        return unexpected(decodingError());
    }
}

const QString& DriveFileRevision::requestedFields()
{
    // Built once and shared, so every caller asks Drive for the same set of fields.
    static const QString fields = QStringLiteral("id,name,modifiedTime,size,version,headRevisionId,trashed,appProperties");
    return fields;
}

Expected<DriveFileRevision, SyncError> DriveFileRevision::decode(const QByteArray& bytes)
{
    const auto unreadable = [] { return unexpected(SyncError(SyncError::Kind::invalidServerResponse)); };
    try {
        const json file = json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!file.is_object() || !file.contains("id") || !file.at("id").is_string() || !file.contains("name")
            || !file.at("name").is_string())
            return unreadable();
        const std::optional<QString> version = optionalText(file, "version");
        // A file without a string version is refused as an invalid response, since the revision is
        // identified by it.
        if (!version)
            return unreadable();
        DriveFileRevision revision{ClipboardDriveBackup{QString::fromStdString(file.at("id").get<std::string>()),
                                                        QString::fromStdString(file.at("name").get<std::string>()),
                                                        optionalText(file, "modifiedTime"), optionalText(file, "size")},
                                   *version, optionalText(file, "headRevisionId"),
                                   file.contains("trashed") && file.at("trashed").is_boolean() && file.at("trashed").get<bool>()};
        readBackupProperties(file, revision);
        return revision;
    } catch (const json::exception&) {
        return unreadable();
    }
}

// Accepts only a non-empty string of ASCII letters, digits, '-' and '_'. For example, "a1_B-2"
// passes, while "a/b", "a b" or any non-ASCII letter fails.
bool isDriveFileID(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace kelmar
