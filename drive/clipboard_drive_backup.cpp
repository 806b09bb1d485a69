#include "drive/clipboard_drive_backup.h"

#include "platform/message_format.h"

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

using json = nlohmann::json;

SyncError decodingError()
{
    return SyncError(SyncError::Kind::decoding, KELMAR_MESSAGE("Google Drive returned a file list that could not be read."));
}

std::optional<QString> optionalText(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw json::type_error::create(302, "not a string", nullptr);
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

Expected<DriveFileList, SyncError> DriveFileList::decode(const QByteArray& bytes)
{
    try {
        const json document = json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!document.is_object() || !document.contains("files") || !document.at("files").is_array())
            return unexpected(decodingError());
        DriveFileList list;
        for (const json& file : document.at("files")) {
            if (!file.is_object() || !file.contains("id") || !file.at("id").is_string() || !file.contains("name")
                || !file.at("name").is_string())
                return unexpected(decodingError());
            list.files.append(ClipboardDriveBackup{QString::fromStdString(file.at("id").get<std::string>()),
                                                   QString::fromStdString(file.at("name").get<std::string>()),
                                                   optionalText(file, "modifiedTime"), optionalText(file, "size")});
        }
        list.nextPageToken = optionalText(document, "nextPageToken");
        return list;
    } catch (const json::exception&) {
        return unexpected(decodingError());
    }
}

const QString& DriveFileRevision::requestedFields()
{
    static const QString fields = QStringLiteral("id,name,modifiedTime,size,version,headRevisionId,trashed");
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
        if (!version)
            return unreadable();
        return DriveFileRevision{ClipboardDriveBackup{QString::fromStdString(file.at("id").get<std::string>()),
                                                      QString::fromStdString(file.at("name").get<std::string>()),
                                                      optionalText(file, "modifiedTime"), optionalText(file, "size")},
                                 *version, optionalText(file, "headRevisionId"),
                                 file.contains("trashed") && file.at("trashed").is_boolean() && file.at("trashed").get<bool>()};
    } catch (const json::exception&) {
        return unreadable();
    }
}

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
