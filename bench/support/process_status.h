#pragma once

// Figures of this process from /proc/self/status, for the memory columns of benchmarks.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace kelmar::bench {

// A /proc/self/status figure in KiB ("VmRSS:", "VmHWM:"); 0 where it cannot be read.
inline qint64 statusKib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace kelmar::bench
