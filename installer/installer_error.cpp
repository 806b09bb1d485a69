/*
 * Turns each installer error case into the text of its failure line. Only commandFailed carries
 * text, which is placed into its message; every other case has a fixed message.
 */
#include "installer/installer_error.h"

#include "platform/message_format.h"

namespace kelmar {

QString InstallerError::description() const
{
    // Each enumerator returns inside the switch, so the empty string after it is reached only by a
    // value outside the enumerators.
    switch (kind) {
    // The verification output replaces the %@ placeholder.
    case Case::commandFailed: return englishMessage("System verification failed: %@", output);
    case Case::invalidArguments: return KELMAR_MESSAGE("Invalid installer arguments.");
    case Case::appStillRunning: return KELMAR_MESSAGE("Kelmar is still running; the update was not installed.");
    case Case::invalidArchive: return KELMAR_MESSAGE("The update archive contains unsafe or unexpected paths.");
    case Case::invalidBundle: return KELMAR_MESSAGE("The update app identity or version does not match the verified release.");
    case Case::invalidSignature:
        return KELMAR_MESSAGE("The updated app does not match the expected publisher signature.");
    case Case::notNewer:
        return KELMAR_MESSAGE("The update is not newer than the installed app; equal-version and downgrade replacements are rejected.");
    case Case::relaunchFailed: return KELMAR_MESSAGE("The updated app could not be relaunched; restoring the previous app.");
    }
    return {};
}

} // namespace kelmar
