#pragma once

#include "platform/code_signature.h"
#include "platform/code_signature_error.h"
#include "platform/expected.h"

#include <QString>

#include <optional>

namespace kelmar {

// The checks that the update flow asks of a bundle's signature, against the roots this
// build trusts (TrustAnchors). Each answers one question the update flow asks: strict
// deep verification, the signer's details, the designated requirement and its check,
// the assessment for execution, and the certificate identity. The names come from the
// other platform's code signing, which the update flow was designed around: a designated
// requirement is the rule a signature must meet to count as this application, and the
// assessment is the check a program must pass before it may run.
class CodeSigningChecks final {
public:
    CodeSigningChecks() = delete;

    // The signer's title that a release build must carry on its leaf certificate. It is
    // the title the other platform gives a distributing developer's certificate; our
    // release certificates carry the same so that the checks and the signing tool agree.
    static constexpr const char* developerIdAuthorityPrefix = "Developer ID Application:";

    // Every file exactly as signed, nothing missing or added, nested bundles too, and a
    // chain to a trusted root.
    static Expected<SigningInformation, CodeSignatureError> verifyDeepStrict(const QString& bundlePath);

    // What the signature says (identifier, team, authorities), judging nothing.
    static Expected<SigningInformation, CodeSignatureError> signingDetails(const QString& bundlePath);

    // The designated requirement of a signed bundle.
    static Expected<QString, CodeSignatureError> designatedRequirement(const QString& bundlePath);

    // Strict verification plus the given requirement.
    static Expected<void, CodeSignatureError> verifyRequirement(const QString& bundlePath, const QString& requirement);

    // Whether the bundle may be run: it verifies, its certificate is meant for signing
    // programs, and it names a program to run.
    static Expected<void, CodeSignatureError> assessForExecution(const QString& bundlePath);

    // "CERTSHA256:" + the hexadecimal SHA-256 of the leaf signing certificate; nothing
    // when the bundle carries no readable signature.
    static std::optional<QString> certificatePolicy(const QString& bundlePath);

    // Whether a bundle is trusted as signed by the expected signer: strict deep
    // verification, then for a certificate identity that exact identity, and for a team
    // identifier that team on the leaf certificate and the assessment for execution.
    static bool isTrustedBy(const QString& bundlePath, const QString& expectedSigner);
};

} // namespace kelmar
