#pragma once

#include "platform/expected.h"
#include "platform/posix_error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmar {

// What lets the application find a folder the user chose again in a later run: its
// absolute path and its identity (device and inode numbers), kept as a small JSON
// document {"path": …, "device": …, "inode": …} in the user defaults as data.
//
// Resolving checks that a folder still stands at the path. When it is another folder
// than the one recorded (the folder was replaced by one of the same name) the path is
// still the answer, marked stale, so the caller can record the folder anew.
struct FolderBookmark final {
    struct Resolved final {
        QString path;
        bool isStale = false;
    };

    // The bookmark of an existing folder (symbolic links in the path are resolved);
    // fails with the error of looking at it, or ENOTDIR when it is not a folder.
    static Expected<QByteArray, PosixError> make(const QString& folderPath);

    // The folder a bookmark names; none when the data is not a bookmark or no folder
    // stands at its path any more.
    static std::optional<Resolved> resolve(const QByteArray& bookmark);
};

} // namespace kelmar
