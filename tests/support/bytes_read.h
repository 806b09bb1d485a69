#pragma once

#include <QByteArray>
#include <QFile>

namespace kelmar::testing {

// The bytes this process has read so far through system calls (all its threads), from
// /proc/self/io; -1 when it cannot be read. A test compares it before and after a call
// to see whether a file of known size was read.
inline qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace kelmar::testing
