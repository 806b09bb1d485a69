/*
 * Decides whether a bundle on disk is signed by an expected signer: the strict deep verification
 * first, then either the certificate-identity comparison or the team, distributing-certificate and
 * execution checks.
 */
#include "updates/bundle_trust.h"

#include "updates/code_signing_checks.h"
#include "updates/signing_identity.h"

#include <algorithm>

namespace kelmar {

Expected<void, ToolStoreError> verifyBundleSignature(const QString& bundlePath, const QString& expectedTeam)
{
    const Unexpected<ToolStoreError> untrusted = unexpected(ToolStoreError(ToolStoreError::Case::untrustedSignature));
    const auto verified = CodeSigningChecks::verifyDeepStrict(bundlePath);
    if (!verified)
        return untrusted;
    // A certificate identity replaces the team route entirely: the leaf certificate's identity
    // must match and nothing else is checked.
    if (expectedTeam.startsWith(QLatin1String(SigningIdentity::certificatePrefix))) {
        if (CodeSigningChecks::certificatePolicy(bundlePath) != expectedTeam)
            return untrusted;
        return {};
    }
    const QStringList authorities = verified->authorities();
    const bool distributing = std::any_of(authorities.cbegin(), authorities.cend(), [](const QString& authority) {
        return authority.startsWith(QLatin1String(CodeSigningChecks::developerIdAuthorityPrefix));
    });
    if (!SigningIdentity::isTeamIdentifier(expectedTeam) || verified->teamIdentifier() != expectedTeam || !distributing)
        return untrusted;
    if (!CodeSigningChecks::assessForExecution(bundlePath))
        return untrusted;
    return {};
}

bool relaunchedBundleIsTrusted(const QString& bundlePath, const QString& expectedTeam)
{
    // For the ad-hoc signer "-" no identity is compared, only the strict deep verification.
    if (expectedTeam == QLatin1String("-"))
        return CodeSigningChecks::verifyDeepStrict(bundlePath).hasValue();
    return verifyBundleSignature(bundlePath, expectedTeam).hasValue();
}

} // namespace kelmar
