#pragma once

#include "platform/expected.h"
#include "updates/tool_store_error.h"

#include <QString>

namespace kelmar {

// The trust test of a bundle for an expected signer (a team identifier or a certificate
// identity, see SigningIdentity): the bundle verifies strictly and deeply against the
// roots this build trusts, and then either its leaf certificate's identity equals the
// certificate identity, or its team is the expected team, its signer is a distributing
// developer's certificate and it passes the assessment for execution.
// Synchronous file work: callers on the GUI thread run it on a pool thread.
Expected<void, ToolStoreError> verifyBundleSignature(const QString& bundlePath, const QString& expectedTeam);

// The trust test after an update for the expected signer recorded in the update receipt;
// the signer "-" (an ad-hoc signature) asks for the strict deep verification alone.
bool relaunchedBundleIsTrusted(const QString& bundlePath, const QString& expectedTeam);

} // namespace kelmar
