#pragma once

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QString>

namespace kelmar {

// The programs' log where there is no journal: "<folder>/kelmar-clipboard.log", which
// the application, the watchdog and the update installer append to. It never passes its
// capacity: when a line would not fit, the file becomes "kelmar-clipboard.log.1"
// (replacing the one before) and a new file starts, so the log holds at most twice the
// capacity. The folder is made 0700 and the files 0600; a folder or file that is a link
// or belongs to someone else is not written to. Each line is one write; the process that
// moves a full file aside holds the file's lock meanwhile, so lines of the others go to
// one file or the other, never lost to a race. Not thread-safe: callers serialise.
class LogFile final {
public:
    static constexpr const char* fileName = "kelmar-clipboard.log";
    static constexpr qint64 defaultCapacity = 1024 * 1024;
    // A longer line is cut to this many bytes.
    static constexpr qint64 longestLine = 16 * 1024;

    explicit LogFile(QString folder, qint64 capacity = defaultCapacity);

    QString path() const { return folder_ + QLatin1Char('/') + QLatin1String(fileName); }
    QString previousPath() const { return path() + QStringLiteral(".1"); }

    // Appends one message as one line (a line feed is added when it has none); false when
    // it could not be written. Control characters inside are written as escapes (\n,
    // \x1b), so that a name another program chose cannot start a line of its own or steer
    // a terminal. The file is opened on the first line.
    bool append(QByteArray message);

private:
    bool open();
    bool stillNamesOpenFile() const;
    void moveFullFileAside();

    QString folder_;
    qint64 capacity_;
    UniqueFd fd_;
};

} // namespace kelmar
