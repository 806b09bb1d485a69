#pragma once

#include <QByteArray>
#include <QString>

namespace kelmar {

// The text that names the expected signer of a bundle throughout the update flow: a
// ten-character team identifier (A-Z, 0-9), or a certificate identity "CERTSHA256:"
// followed by the 64 lower-case hexadecimal digits of the SHA-256 of the leaf signing
// certificate's DER bytes. Identities are compared as exact texts.
class SigningIdentity final {
public:
    SigningIdentity() = delete;

    static constexpr const char* certificatePrefix = "CERTSHA256:";

    static bool isTeamIdentifier(const QString& identity);
    static bool isCertificateIdentity(const QString& identity);
    // Either of the two forms.
    static bool isPermitted(const QString& identity) { return isTeamIdentifier(identity) || isCertificateIdentity(identity); }

    // The certificate identity of a leaf certificate.
    static QString certificateIdentity(const QByteArray& leafCertificateDer);
};

} // namespace kelmar
