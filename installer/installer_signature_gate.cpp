// The signature checks of an install: the pre-checks of the installed application and the
// gate the new build must pass before it is copied beside it.
#include "installer/kelmar_update_installer.h"

#include "installer/update_transaction.h"
#include "updates/code_signing_checks.h"
#include "updates/signing_identity.h"

#include <algorithm>

namespace kelmar {
namespace {

// Wraps a code-signing error as commandFailed, so that its description becomes the failure line's
// text.
Unexpected<InstallFailure> verificationFailed(const CodeSignatureError& error)
{
    return installerFailure(InstallerError::commandFailed(error.description()));
}

} // namespace

// Runs only for a certificate identity, because installUpdate checks the prefix first. The
// installed app's certificate policy must equal the team field exactly, and then the deep strict
// check must pass.
KelmarUpdateInstaller::Result KelmarUpdateInstaller::checkInstalledApplication(const InstallRequest& request)
{
    if (UpdateTransaction::certificatePolicy(request.appPath) != request.teamID)
        return installerFailure(InstallerError::invalidSignature());
    if (auto verified = CodeSigningChecks::verifyDeepStrict(request.appPath); !verified)
        return verificationFailed(verified.error());
    return {};
}

KelmarUpdateInstaller::Result KelmarUpdateInstaller::checkNewBuildSignature(const InstallRequest& request, const QString& newBuild)
{
    // Both identity kinds start with the deep strict check of the extracted build, before anything
    // in its Info file is read.
    auto verified = CodeSigningChecks::verifyDeepStrict(newBuild);
    if (!verified)
        return verificationFailed(verified.error());

    // A team field with the certificate prefix takes the certificate path: the policy must be
    // equal, and then the installed app's designated requirement is applied to the new build.
    if (request.teamID.startsWith(QLatin1String(SigningIdentity::certificatePrefix))) {
        if (UpdateTransaction::certificatePolicy(newBuild) != request.teamID)
            return installerFailure(InstallerError::invalidSignature());
        // The new build must satisfy the installed application's own designated requirement.
        const auto requirement = CodeSigningChecks::designatedRequirement(request.appPath);
        if (!requirement)
            return verificationFailed(requirement.error());
        // An empty requirement is refused, because checking against it would not tie the new build
        // to the installed one.
        if (requirement->isEmpty())
            return installerFailure(InstallerError::invalidSignature());
        if (auto satisfied = CodeSigningChecks::verifyRequirement(newBuild, *requirement); !satisfied)
            return verificationFailed(satisfied.error());
        return {};
    }

    // Otherwise the field must be a team identifier. The new build must then name that same team
    // and carry an authority that starts with CodeSigningChecks::developerIdAuthorityPrefix.
    if (!SigningIdentity::isTeamIdentifier(request.teamID))
        return installerFailure(InstallerError::invalidSignature());
    const auto details = CodeSigningChecks::signingDetails(newBuild);
    if (!details)
        return verificationFailed(details.error());
    const QStringList authorities = details->authorities();
    // any_of over an empty list is false, so a build with no authorities fails the check.
    const bool developerId = std::any_of(authorities.cbegin(), authorities.cend(), [](const QString& authority) {
        return authority.startsWith(QLatin1String(CodeSigningChecks::developerIdAuthorityPrefix));
    });
    if (details->teamIdentifier() != request.teamID || !developerId)
        return installerFailure(InstallerError::invalidSignature());
    // The execution assessment runs last, only after the team and authority have matched.
    if (auto assessed = CodeSigningChecks::assessForExecution(newBuild); !assessed)
        return verificationFailed(assessed.error());
    return {};
}

} // namespace kelmar
