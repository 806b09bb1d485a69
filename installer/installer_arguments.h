#pragma once

#include "installer/installer_error.h"
#include "platform/expected.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>
#include <variant>

namespace kelmar {

// The recovery form: "--recover" "1" "--app" <bundle>.
struct RecoveryRequest final {
    QString appPath; // absolute
};

// The install form: option/value pairs.
struct InstallRequest final {
    pid_t commandLinePid = 0;     // "--manager-pid" when given, else "--parent-pid"
    bool parentPidGiven = false;  // whether "--parent-pid" was given
    pid_t targetPid = 0;          // "--target-pid"; 0 when absent or malformed
    QString archivePath;          // absolute
    QString appPath;              // absolute, ends in ".app"
    QString backupPath;           // absolute, in the same folder as appPath
    QString bundleID;
    QString version;
    QString build;
    QString teamID;
    std::optional<QString> sha256;
};

using InstallerCommand = std::variant<RecoveryRequest, InstallRequest>;

// Reads the program's arguments (after the program path). Every malformed list is
// invalidArguments; nothing is touched on disk.
Expected<InstallerCommand, InstallerError> parseInstallerArguments(const QStringList& arguments);

} // namespace kelmar
