/*
 * Records a folder as a JSON bookmark of its path, device and inode, and finds it again by its
 * path. make and resolve both use folderStatus, which gives a folder's stat or sets an errno,
 * ENOTDIR for anything but a folder.
 */
#include "platform/folder_bookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <sys/stat.h>

namespace kelmar {
namespace {

std::optional<struct stat> folderStatus(const QString& path, int& error)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
        return std::nullopt;
    }
    return info;
}

} // namespace

Expected<QByteArray, PosixError> FolderBookmark::make(const QString& folderPath)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath());
    // canonicalFilePath is empty when the path does not exist; the cleaned absolute path is then
    // kept so that stat reports why, such as ENOENT.
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    const QString path = canonical.isEmpty() ? absolute : canonical;
    int error = 0;
    const auto info = folderStatus(path, error);
    if (!info)
        return unexpected(PosixError{error});
    const nlohmann::json document = {
        {"path", path.toStdString()},
        {"device", static_cast<std::uint64_t>(info->st_dev)},
        {"inode", static_cast<std::uint64_t>(info->st_ino)},
    };
    return QByteArray::fromStdString(document.dump());
}

std::optional<FolderBookmark::Resolved> FolderBookmark::resolve(const QByteArray& bookmark)
{
    // Parsing without exceptions turns malformed data into a discarded value, which is not an
    // object and so is rejected.
    const auto document = nlohmann::json::parse(bookmark.toStdString(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto path = document.find("path");
    const auto device = document.find("device");
    const auto inode = document.find("inode");
    // is_number_unsigned also rejects negative or fractional numbers; the non-negative integers
    // dump writes parse back as unsigned.
    if (path == document.end() || !path->is_string() || device == document.end() ||
        !device->is_number_unsigned() || inode == document.end() || !inode->is_number_unsigned())
        return std::nullopt;
    const QString folder = QString::fromStdString(path->get<std::string>());
    if (!QDir::isAbsolutePath(folder))
        return std::nullopt;
    int error = 0;
    const auto info = folderStatus(folder, error);
    if (!info)
        return std::nullopt;
    // Another folder at the same path, with a different device or inode, still resolves, only
    // marked stale.
    const bool sameFolder = static_cast<std::uint64_t>(info->st_dev) == device->get<std::uint64_t>() &&
                            static_cast<std::uint64_t>(info->st_ino) == inode->get<std::uint64_t>();
    return Resolved{QDir::cleanPath(folder), !sameFolder};
}

} // namespace kelmar
