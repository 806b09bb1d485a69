/*
 * Reads raw /proc bytes into a process number, a state letter or a program path, checking their
 * shape before using them.
 */
#include "platform/proc_entries.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace kelmar {

std::optional<pid_t> processIdOfProcEntry(QByteArrayView name)
{
    // Digits only, with no sign, space or leading zero, within the range of a pid.
    if (name.isEmpty() || name.size() > 10 || name.front() == '0' ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // At most ten digits fit in 64 bits before the range check: "9999999999" is larger than any
    // 32-bit pid_t and is refused.
    qint64 number = 0;
    for (const char c : name)
        number = number * 10 + (c - '0');
    if (number > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(number);
}

std::optional<char> processStateOfStat(QByteArrayView stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    // For "12 (a) b) S 1", close is at the last ")" and the byte two after it is 'S'.
    if (close < 0 || close + 2 >= stat.size() || stat[close + 1] != ' ')
        return std::nullopt;
    return stat[close + 2];
}

bool processStatSaysEnded(QByteArrayView stat)
{
    const std::optional<char> state = processStateOfStat(stat);
    return !state || *state == 'Z' || *state == 'X';
}

QString executablePathOfExeLink(QByteArrayView target)
{
    static constexpr QByteArrayView deletedMark(" (deleted)");
    if (target.endsWith(deletedMark))
        target.chop(deletedMark.size());
    return QFile::decodeName(target.toByteArray());
}

} // namespace kelmar
