#pragma once

// Figures of a process from /proc/<pid>/status, for the memory columns of benchmarks.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace kelmar::bench {

// A /proc/<pid>/status figure in KiB ("VmRSS:", "VmHWM:"), of this process by default; 0
// where it cannot be read.
inline qint64 statusKib(const char* field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Starts the peak resident memory (VmHWM) of a process of this user (this one by default)
// afresh from what it holds now.
inline bool resetPeakMemory(qint64 pid = 0)
{
    QFile clear(pid > 0 ? QStringLiteral("/proc/%1/clear_refs").arg(pid) : QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace kelmar::bench
