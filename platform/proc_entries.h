#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace kelmar {

// What the bytes of /proc say about a process. Part of them is the process's own choice
// (its command name, which may hold spaces and brackets; the name of its program file),
// so each is read as data that may say anything.

// The process number an entry of /proc is named by; none for every other entry.
std::optional<pid_t> processIdOfProcEntry(QByteArrayView name);

// The state letter of a /proc/PID/stat line: the first field after the command's last
// ")", since the command itself may hold ") ". None when the line has no such field.
std::optional<char> processStateOfStat(QByteArrayView stat);

// Whether that state is of a process that has ended (a zombie or dead), or a line that
// says no state at all.
bool processStatSaysEnded(QByteArrayView stat);

// The program file of a /proc/PID/exe link's target, with the " (deleted)" mark the
// kernel adds to a removed file taken off.
QString executablePathOfExeLink(QByteArrayView target);

} // namespace kelmar
