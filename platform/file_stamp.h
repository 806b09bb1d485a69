#pragma once

#include <QString>

#include <optional>

namespace kelmar {

// What tells one state of a file from another without reading it: which file is at the
// path (device and inode, so another file put in its place counts), whether it is a
// regular file, its size and its time of last change to the nanosecond.
struct FileStamp final {
    quint64 device = 0;
    quint64 inode = 0;
    bool isRegularFile = false;
    qint64 size = -1;
    qint64 modifiedNanoseconds = -1;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of what is at the path (followed if a link); nothing when nothing is there.
std::optional<FileStamp> fileStampOf(const QString& path);

} // namespace kelmar
