/*
 * Writes ZIP archives for tests with libarchive from a list of ZipEntry values, and builds such a
 * list from a folder tree on disk. writeZip opens the output file, then for each entry writes a
 * header and, for regular files only, the bytes. entriesOfFolder reads every path with lstat, so
 * links are described as links and not followed. It returns the folder itself first, then its
 * descendants in sorted order. The two are used together, as in writeZip(zip,
 * entriesOfFolder(bundle)).
 */
#include "support/zip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace kelmar::testing {

void writeZip(const QString& zipPath, const std::vector<ZipEntry>& entries)
{
    // The handle is owned with archive_write_free as its deleter, so it is released both on return
    // and when one of the throws below leaves the function.
    std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    if (archive_write_open_filename(writer.get(), QFile::encodeName(zipPath).constData()) != ARCHIVE_OK)
        throw std::runtime_error("cannot create the test archive");
    for (const ZipEntry& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), item.path.toUtf8().constData());
        switch (item.type) {
        case ZipEntry::Type::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The header records the content size, and the data written below for this entry is
            // exactly that many bytes.
            archive_entry_set_size(entry.get(), item.content.size());
            break;
        // Directories and links get no size and no data.
        case ZipEntry::Type::directory: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
        case ZipEntry::Type::link:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink_utf8(entry.get(), item.linkTarget.toUtf8().constData());
            break;
        }
        // The mode is passed through unmasked, so set-id and sticky bits in an entry reach the
        // archive as given.
        archive_entry_set_perm(entry.get(), static_cast<mode_t>(item.mode));
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error(std::string("cannot add a test archive entry: ") + archive_error_string(writer.get()));
        // An empty regular file is written as its header alone.
        if (item.type == ZipEntry::Type::file && !item.content.isEmpty())
            archive_write_data(writer.get(), item.content.constData(), static_cast<size_t>(item.content.size()));
    }
    archive_write_close(writer.get());
}

std::vector<ZipEntry> entriesOfFolder(const QString& folder)
{
    // Turns one path on disk into one entry called `name`. lstat does not follow links, so a link
    // is stored with its own target text.
    const auto describe = [](const QString& path, const QString& name) {
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info {};
        ::lstat(encoded.constData(), &info);
        // Keeps the permission, set-id and sticky bits (07777) and drops the file-type bits.
        const int mode = static_cast<int>(info.st_mode & 07777);
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            // readlink adds no terminating zero, so the target is built from exactly `length`
            // bytes. A failed read (-1) gives an empty target.
            const ssize_t length = ::readlink(encoded.constData(), target, sizeof target);
            return ZipEntry::link(name, QFile::decodeName(QByteArray(target, length > 0 ? length : 0)));
        }
        if (S_ISDIR(info.st_mode))
            return ZipEntry::folder(name + "/", mode);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return ZipEntry::file(name, file.readAll(), mode);
    };

    // Every entry name starts with the folder's last component: for ".../built/Kelmar Reel
    // Fetcher.app", a file at Contents/Info.plist becomes "Kelmar Reel
    // Fetcher.app/Contents/Info.plist".
    const QString prefix = QFileInfo(folder).fileName();
    std::vector<ZipEntry> entries{describe(folder, prefix)};
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    std::vector<QString> paths;
    while (walk.hasNext())
        paths.push_back(walk.next());
    // Sorting makes the order repeatable and puts a parent before its descendants, since a path
    // sorts before any longer path it prefixes.
    std::sort(paths.begin(), paths.end());
    for (const QString& path : paths)
        entries.push_back(describe(path, prefix + "/" + QDir(folder).relativeFilePath(path)));
    return entries;
}

} // namespace kelmar::testing
