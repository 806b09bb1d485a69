#pragma once

#include <QString>
#include <QStringList>

namespace kelmar {

// The installer's one failure report: a single line on standard error and, as a
// convenience copy, in KelmarUpdateInstaller.log in the private temporary folder.
class FailureReport final {
public:
    FailureReport() = delete;

    static constexpr const char* logFileName = "KelmarUpdateInstaller.log";

    // "Kelmar update installer: <description>; args=[<arguments>]" and a line feed. Each
    // argument is written in double quotes with backslashes, quotes and control characters
    // escaped by a backslash (\n, \r, \t, \0, else \u{XX}); other characters stay as they are.
    static QString line(const QString& description, const QStringList& arguments);

    // Writes the line to standard error and atomically replaces the log file with it.
    // A log that cannot be written changes nothing else.
    static void write(const QString& line);

    static QString logFilePath();
};

} // namespace kelmar
