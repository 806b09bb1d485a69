/*
 * Makes signing keys and X.509 certificates with OpenSSL. SigningKey::generate creates an Ed25519
 * key or an EC key on P-256, held by a shared_ptr that frees it with EVP_PKEY_free; privatePem
 * writes the key out through a memory BIO. issueCertificate builds a v3 certificate in steps:
 * random serial, validity, subject, issuer name and public key, then extensions chosen by whether
 * the request is an authority. It then signs with the issuer key and converts the result to DER
 * for an X509Certificate. Any OpenSSL failure returns nothing, and the unique_ptr frees the partly
 * built certificate.
 */
#include "platform/certificate_issuer.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kelmar {
namespace {

bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    // The value text, such as "critical,CA:TRUE", is parsed in a context that names the issuer and
    // the subject; the key identifier extensions read their keys from it.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    // -1 appends the extension at the end; X509_add_ext stores its own copy, so ours is freed
    // whether or not the add succeeded.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

bool addNameEntry(X509_NAME* name, const char* field, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // Length -1 measures the NUL-terminated UTF-8 text, location -1 appends the entry, and set 0
    // starts a new RDN.
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(utf8.constData()),
                                      -1, -1, 0)
        == 1;
}

bool setRandomSerial(X509* certificate)
{
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    // Clearing the top bit keeps the DER INTEGER positive, which leaves 127 random bits out of the
    // 16 bytes.
    serial[0] &= 0x7F; // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    // The number is written into the certificate's existing serial field; BN_free accepts null, so
    // it also covers a failed BN_bin2bn.
    const bool set = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    return set;
}

} // namespace

std::optional<SigningKey> SigningKey::generate(SigningKeyType type)
{
    // The type passed in chooses between Ed25519 and EC on the named curve P-256.
    EVP_PKEY* key = type == SigningKeyType::ed25519 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")
                                                    : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!key)
        return std::nullopt;
    return SigningKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

QByteArray SigningKey::privatePem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    // An empty QByteArray signals failure.
    if (!out || PEM_write_bio_PrivateKey(out.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    // data points into the BIO's buffer; QByteArray copies it before out frees the BIO.
    const long length = BIO_get_mem_data(out.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

std::optional<X509Certificate> issueCertificate(const CertificateRequest& request, const SigningKey& subjectKey,
                                                const X509Certificate* issuer, const SigningKey& issuerKey)
{
    std::unique_ptr<X509, decltype(&X509_free)> owned(X509_new(), X509_free);
    X509* certificate = owned.get();
    // The version field counts from zero, so 2 means X.509 v3.
    if (!certificate || X509_set_version(certificate, 2) != 1 || !setRandomSerial(certificate))
        return std::nullopt;
    // notBefore is set an hour back; notAfter is validDays from now, for example 365 days, which
    // is 31,536,000 seconds.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 60L * 60 * 24 * request.validDays);

    X509_NAME* name = X509_get_subject_name(certificate);
    if (!addNameEntry(name, "O", request.organization)
        || (!request.organizationalUnit.isEmpty() && !addNameEntry(name, "OU", request.organizationalUnit))
        || !addNameEntry(name, "CN", request.commonName))
        return std::nullopt;
    // Without an issuer certificate, the certificate's own subject becomes its issuer name and the
    // extension context, which makes it self-signed.
    X509* signer = issuer ? issuer->handle() : certificate;
    if (X509_set_issuer_name(certificate, X509_get_subject_name(signer)) != 1
        || X509_set_pubkey(certificate, subjectKey.handle()) != 1)
        return std::nullopt;

    // A subject key identifier is always added. The authority key identifier is added only under
    // an issuer, and "keyid:always" fails when the issuer has no subject key identifier.
    bool extended = addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (issuer)
        extended = extended && addExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    // Authorities get CA:TRUE with keyCertSign and cRLSign. Leaves get CA:FALSE and
    // digitalSignature, plus either codeSigning or emailProtection as the extended usage.
    if (request.authority) {
        extended = extended && addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        extended = extended && addExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(certificate, signer, NID_key_usage, "critical,digitalSignature")
            && addExtension(certificate, signer, NID_ext_key_usage, request.codeSigning ? "codeSigning" : "emailProtection");
    }
    if (!extended)
        return std::nullopt;

    // Ed25519 signs the message itself and takes no separate digest.
    const EVP_MD* digest = EVP_PKEY_get_base_id(issuerKey.handle()) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    // X509_sign returns the signature length, so zero or less is a failure.
    if (X509_sign(certificate, issuerKey.handle(), digest) <= 0)
        return std::nullopt;

    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself; the bytes are copied into a QByteArray,
    // then the buffer is released with OPENSSL_free.
    const int length = i2d_X509(certificate, &der);
    if (length <= 0)
        return std::nullopt;
    const QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    // The returned certificate is rebuilt from the DER bytes, so it does not depend on the X509
    // that owned frees.
    return X509Certificate::fromDer(bytes);
}

} // namespace kelmar
