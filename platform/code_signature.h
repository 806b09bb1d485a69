#pragma once

#include "platform/code_signature_error.h"
#include "platform/expected.h"
#include "platform/x509_certificate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kelmar {

// What a bundle's signature says about its signer.
struct SigningInformation final {
    QString identifier;                        // the signed bundle identifier
    std::vector<X509Certificate> certificates; // leaf first, then the intermediates

    // The team identifier: the organizational unit of the leaf certificate's subject.
    std::optional<QString> teamIdentifier() const;
    // The common names of the chain, leaf first ("Developer ID Application: …").
    QStringList authorities() const;
    QByteArray leafCertificateDer() const;
};

// Our code signing: Contents/_CodeSignature holds the manifest (CodeResources, see
// SigningManifest) and the signature (CodeSignature), a JSON object
//   {"format": "kelmar-code-signature-1", "algorithm": "ed25519" | "ecdsa-sha256",
//    "signature": <Base64>, "certificates": [<Base64 DER>, …]}
// whose signature is made over the manifest's exact bytes with the key of the first
// certificate (the leaf); the others are intermediates up to a trusted root.
class CodeSignature final {
public:
    CodeSignature() = delete;

    static constexpr const char* formatName = "kelmar-code-signature-1";
    static constexpr const char* ed25519Algorithm = "ed25519";
    static constexpr const char* ecdsaAlgorithm = "ecdsa-sha256";

    // Reads what the signature claims, judging nothing beyond its form.
    static Expected<SigningInformation, CodeSignatureError> read(const QString& bundlePath);

    // Strict, deep verification: the signature folder holds exactly its two files, the
    // chain leads to one of the roots, the signature matches the manifest, every item of
    // the bundle is exactly as signed (nothing missing, nothing added, same content, mode
    // and link target; no link out of the bundle), the signed identifier is the one in
    // the bundle information, and every bundle nested inside passes the same check.
    static Expected<SigningInformation, CodeSignatureError> verify(const QString& bundlePath,
                                                                   const std::vector<X509Certificate>& roots);
};

} // namespace kelmar
