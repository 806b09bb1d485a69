/*
 * Maps each ToolStoreError case to the English sentence shown to the user. Most cases have a fixed
 * text, while fixtureCatalogRejected, rollbackFailed and system build their sentence from the
 * stored detail.
 */
#include "updates/tool_store_error.h"

#include "platform/message_format.h"

namespace kelmar {

QString ToolStoreError::description() const
{
    // The switch lists every enumerator and has no default, so a compiler switch warning can point
    // out a newly added case that has no text.
    switch (kind) {
    case Case::fixtureCatalogRejected:
        // The detail fills the %@ placeholder, so the detail "bad format" gives "The disposable
        // fixture catalog was rejected: bad format."
        return englishMessage("The disposable fixture catalog was rejected: %@.", detail);
    // For these two cases the detail already is the whole sentence and is returned unchanged. An
    // empty detail gives an empty description.
    case Case::rollbackFailed:
    case Case::system:
        return detail;
    case Case::badResponse: return KELMAR_MESSAGE("The catalog server returned an error.");
    case Case::invalidCatalog: return KELMAR_MESSAGE("The catalog contains invalid or duplicate tool entries.");
    case Case::incompatibleCatalog: return KELMAR_MESSAGE("This catalog version is not supported by your Kelmar version.");
    case Case::invalidPackage: return KELMAR_MESSAGE("This tool package is incomplete or incompatible with this computer.");
    case Case::checksumMismatch: return KELMAR_MESSAGE("The downloaded tool did not match its published SHA-256 checksum.");
    case Case::untrustedSignature:
        return KELMAR_MESSAGE("The system did not approve this tool's publisher signature.");
    case Case::fixtureSignatureInvalid:
        return KELMAR_MESSAGE("The disposable package's strict code signature is invalid. It was not installed.");
    case Case::installLocationUnavailable:
        return KELMAR_MESSAGE("The app install location is not writable or the signed update helper is missing. Move the "
                              "app to a folder you can write to, such as ~/Applications, and retry.");
    case Case::noDownloadedUpdate: return KELMAR_MESSAGE("Download an update before installing it.");
    case Case::invalidUpdateSource: return KELMAR_MESSAGE("The update source is not approved.");
    case Case::notNewer: return KELMAR_MESSAGE("This release is not newer than the installed app.");
    case Case::unsafeArchive: return KELMAR_MESSAGE("The update archive contains unsafe or unexpected paths.");
    case Case::releaseIdentityMismatch:
        return KELMAR_MESSAGE("The archive app identity, version, or build does not match the release catalog.");
    case Case::installAlreadyRunning:
        return KELMAR_MESSAGE("This tool is already being installed. Wait for it to finish before trying again.");
    case Case::notNewerModule: return KELMAR_MESSAGE("This tool is already installed at the same or a newer version.");
    case Case::moduleInstallStateMismatch:
        return KELMAR_MESSAGE("The installed companion changed unexpectedly. No package was replaced; refresh the catalog "
                              "and try again.");
    case Case::isolatedTestingDisabled: return KELMAR_MESSAGE("Software installation is disabled in this isolated GUI build.");
    }
    // This is reached only when kind holds a value outside the enumerators, such as one produced
    // by a cast, and it yields an empty string.
    return {};
}

} // namespace kelmar
