#pragma once

#include "platform/x509_certificate.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

namespace kelmar {

enum class SigningKeyType { ed25519, ecdsa };

// A private key made here for a signing identity this project issues itself: the
// development identity of a build folder and the throw-away identities of the tests.
// Release keys are never made or kept by the project.
class SigningKey final {
public:
    // A fresh key (ECDSA on P-256); nothing when the library fails.
    static std::optional<SigningKey> generate(SigningKeyType type);

    // The key in PEM (PKCS#8, unencrypted: the caller keeps it in a private file).
    QByteArray privatePem() const;
    EVP_PKEY* handle() const { return key_.get(); }

private:
    explicit SigningKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}

    std::shared_ptr<EVP_PKEY> key_;
};

// What one certificate says about its subject and may be used for.
struct CertificateRequest final {
    QString organization;
    QString organizationalUnit; // left out when empty (the team identifier of a signer)
    QString commonName;
    bool authority = false;     // a CA that may issue certificates
    bool codeSigning = true;    // leaf only: code signing, else e-mail protection
    int validDays = 365;
};

// Issues a certificate for the subject key, signed by the issuer key under the issuer
// certificate; without an issuer certificate the certificate is self-signed (a root) and
// the issuer key must be the subject key. Valid from an hour ago (clock skew) for the
// days asked. Nothing when the library fails.
std::optional<X509Certificate> issueCertificate(const CertificateRequest& request, const SigningKey& subjectKey,
                                                const X509Certificate* issuer, const SigningKey& issuerKey);

} // namespace kelmar
