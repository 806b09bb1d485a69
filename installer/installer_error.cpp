#include "installer/installer_error.h"

namespace kelmar {

QString InstallerError::description() const
{
    switch (kind) {
    case Case::commandFailed: return QStringLiteral("System verification failed: ") + output;
    case Case::invalidArguments: return QStringLiteral("Invalid installer arguments.");
    case Case::appStillRunning: return QStringLiteral("Kelmar is still running; the update was not installed.");
    case Case::invalidArchive: return QStringLiteral("The update archive contains unsafe or unexpected paths.");
    case Case::invalidBundle: return QStringLiteral("The update app identity or version does not match the verified release.");
    case Case::invalidSignature:
        return QStringLiteral("The updated app does not match the expected publisher signature.");
    case Case::notNewer:
        return QStringLiteral("The update is not newer than the installed app; equal-version and downgrade replacements are rejected.");
    case Case::relaunchFailed: return QStringLiteral("The updated app could not be relaunched; restoring the previous app.");
    }
    return {};
}

} // namespace kelmar
