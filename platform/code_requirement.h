#pragma once

#include "platform/code_signature.h"
#include "platform/code_signature_error.h"
#include "platform/expected.h"

#include <QString>

#include <optional>

namespace kelmar {

// A code requirement: conditions a verified signature must meet, written as clauses
// joined by " and ":
//   identifier "com.kelmar.clipboard"        the signed identifier
//   anchor trusted                           the chain ends at a trusted root
//   certificate leaf[subject.OU] = "TEAMID"  the team of the signing certificate
//   certificate leaf = H"<64 hex digits>"    the SHA-256 of the signing certificate
class CodeRequirement final {
public:
    // The requirement a signed bundle is known by: its identifier, a trusted root, and its
    // team (or, when the certificate names no team, that exact certificate).
    static QString designated(const SigningInformation& information);

    static Expected<CodeRequirement, CodeSignatureError> parse(const QString& text);

    // For information that has passed verification against the trusted roots.
    bool isSatisfiedBy(const SigningInformation& information) const;

private:
    std::optional<QString> identifier_;
    std::optional<QString> team_;
    std::optional<QString> leafDigest_;
};

} // namespace kelmar
