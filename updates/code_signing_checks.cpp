/*
 * Wraps the platform code-signature reader and verifier into the checks the update flow uses.
 * verifyDeepStrict anchors verification at TrustAnchors::signingRoots, and the requirement,
 * assessment and trust checks each run it again rather than reuse an earlier result;
 * signingDetails, designatedRequirement and certificatePolicy only read the signature without
 * verifying it.
 */
#include "updates/code_signing_checks.h"

#include "platform/app_bundle.h"
#include "platform/code_requirement.h"
#include "updates/signing_identity.h"
#include "updates/trust_anchors.h"

namespace kelmar {

Expected<SigningInformation, CodeSignatureError> CodeSigningChecks::verifyDeepStrict(const QString& bundlePath)
{
    return CodeSignature::verify(bundlePath, TrustAnchors::signingRoots());
}

Expected<SigningInformation, CodeSignatureError> CodeSigningChecks::signingDetails(const QString& bundlePath)
{
    return CodeSignature::read(bundlePath);
}

Expected<QString, CodeSignatureError> CodeSigningChecks::designatedRequirement(const QString& bundlePath)
{
    auto information = CodeSignature::read(bundlePath);
    if (!information)
        return unexpected(information.error());
    return CodeRequirement::designated(*information);
}

Expected<void, CodeSignatureError> CodeSigningChecks::verifyRequirement(const QString& bundlePath, const QString& requirement)
{
    // The requirement text is parsed before any file work, so a malformed requirement fails with
    // the parser's error without touching the bundle.
    auto parsed = CodeRequirement::parse(requirement);
    if (!parsed)
        return unexpected(parsed.error());
    auto information = verifyDeepStrict(bundlePath);
    if (!information)
        return unexpected(information.error());
    if (!parsed->isSatisfiedBy(*information))
        return unexpected(CodeSignatureError{CodeSignatureError::Kind::requirementNotMet, bundlePath, {}, requirement});
    return {};
}

Expected<void, CodeSignatureError> CodeSigningChecks::assessForExecution(const QString& bundlePath)
{
    auto information = verifyDeepStrict(bundlePath);
    if (!information)
        return unexpected(information.error());
    // Verification alone is not enough: the first certificate must be meant for code signing, and
    // the bundle must open and name an executable.
    if (!information->certificates.front().isForCodeSigning())
        return unexpected(CodeSignatureError{CodeSignatureError::Kind::notForCodeSigning, bundlePath, {}, {}});
    const auto bundle = AppBundle::open(bundlePath);
    if (!bundle || !bundle->executablePath())
        return unexpected(CodeSignatureError{CodeSignatureError::Kind::noProgram, bundlePath, {}, {}});
    return {};
}

std::optional<QString> CodeSigningChecks::certificatePolicy(const QString& bundlePath)
{
    const auto information = CodeSignature::read(bundlePath);
    // A read failure or an empty certificate list gives nothing, which never equals an expected
    // certificate identity.
    if (!information || information->certificates.empty())
        return std::nullopt;
    return SigningIdentity::certificateIdentity(information->leafCertificateDer());
}

bool CodeSigningChecks::isTrustedBy(const QString& bundlePath, const QString& expectedSigner)
{
    const auto verified = verifyDeepStrict(bundlePath);
    if (!verified)
        return false;
    // Unlike verifyBundleSignature, the team route here checks neither the team identifier's form
    // nor a distributing authority, only the team match and the assessment.
    if (expectedSigner.startsWith(QLatin1String(SigningIdentity::certificatePrefix)))
        return certificatePolicy(bundlePath) == expectedSigner;
    if (verified->teamIdentifier() != expectedSigner)
        return false;
    return bool(assessForExecution(bundlePath));
}

} // namespace kelmar
