#pragma once

#include "platform/expected.h"
#include "updates/tool_store_error.h"

#include <QString>

namespace kelmar {

// What the application checks of a downloaded update before it hands it to the update
// installer, which checks it all again.
struct UpdatePreflightRequest final {
    QString archivePath;
    QString expectedSha256;   // lower case
    QString runningBundle;    // the application folder this program runs from
    QString bundleIdentifier; // the running application's
    QString version;          // the release's
    QString build;            // the release's
    QString expectedTeam;     // the signing identity the release must carry
};

// Runs on a pool thread. The archive's digest; then, in a private staging folder
// "Kelmar-Update-Stage-<UUID>" of the private temporary folder (removed again whatever
// the outcome), a listing that refuses unsafe entries before anything is written, the
// extraction, exactly one application folder at the top, the signatures (the running
// bundle and the candidate both trusted for the expected signer, and the candidate
// meeting the running bundle's own designated requirement), and only then, once its
// signer is proved, the candidate's information: the release's identity and version.
Expected<void, ToolStoreError> runUpdatePreflight(const UpdatePreflightRequest& request);

} // namespace kelmar
