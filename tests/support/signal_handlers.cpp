/*
 * Reads a process's caught-signal mask from procfs.
 */
#include "support/signal_handlers.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kelmar::testing {

bool catchesSignal(pid_t pid, int signal)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // SigCgt is a hex mask in which signal n is bit n - 1; SIGTERM (15) is bit 14.
        if (line.startsWith("SigCgt:"))
            return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1U) != 0;
    }
    return false;
}

} // namespace kelmar::testing
