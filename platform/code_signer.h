#pragma once

#include "platform/code_signature_error.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QString>

namespace kelmar {

// Signs bundles in the format that CodeSignature verifies. Used by the signing tool when
// packaging and by tests; the private key is only ever read from the caller.
class CodeSigner final {
public:
    CodeSigner() = delete;

    // Writes Contents/_CodeSignature (manifest and signature) into the bundle, replacing an
    // earlier signature. The key is a PEM private key (Ed25519 or ECDSA); the certificates
    // are PEM, the key's own certificate first, then the intermediates. The identifier is
    // the bundle information's CFBundleIdentifier. With deep, every bundle nested inside is
    // signed first, innermost first, with the same key.
    static Expected<void, CodeSignatureError> sign(const QString& bundlePath, const QByteArray& privateKeyPem,
                                                   const QByteArray& certificatesPem, bool deep = false);
};

} // namespace kelmar
