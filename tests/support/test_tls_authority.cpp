/*
 * Builds a throw-away TLS authority with OpenSSL. It generates P-256 keys for a root and a server,
 * issues a self-signed root and a server certificate signed by it, and converts all three to PEM
 * for Qt's certificate and key types. shared() builds this once per process. installTrustedRoot
 * writes the root to a per-process file and names it in KELMAR_TEST_TLS_ROOT.
 */
#include "support/test_tls_authority.h"

#include "support/fixture_requirement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace kelmar::testing {
namespace {

using KeyPair = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPair newKey()
{
    // Returns a null pointer if key generation fails; make checks both keys before using them.
    return KeyPair(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer and subject passed in the context supply the certificates that extensions such as
    // the key identifier are computed from.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    requireFixture(extension != nullptr, "certificate extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Certificate issue(const char* commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey, bool authority)
{
    Certificate certificate(X509_new(), X509_free);
    X509* raw = certificate.get();
    // Version value 2 means an X.509 v3 certificate, which is required for extensions.
    X509_set_version(raw, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 16-byte serial positive when it is read as a signed ASN.1
    // integer.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(raw));
    BN_free(number);
    // The certificate is valid from one hour before now until 30 days from now (2592000 seconds).
    // A check made right away therefore passes even if the checker's clock is up to an hour
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(raw), -3600);
    X509_gmtime_adj(X509_getm_notAfter(raw), 60L * 60 * 24 * 30);
    X509_NAME* name = X509_get_subject_name(raw);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Kelmar Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer, which makes it self-signed.
    X509* signer = issuer ? issuer : raw;
    X509_set_issuer_name(raw, X509_get_subject_name(signer));
    X509_set_pubkey(raw, subjectKey);
    if (authority) {
        addExtension(raw, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(raw, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(raw, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(raw, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(raw, signer, NID_ext_key_usage, "serverAuth");
        addExtension(raw, signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
    }
    // The "hash" key identifier is taken from the public key, so this line must come after
    // X509_set_pubkey.
    addExtension(raw, signer, NID_subject_key_identifier, "hash");
    requireFixture(X509_sign(raw, issuerKey, EVP_sha256()) > 0, "certificate signature");
    return certificate;
}

// The memory BIO's bytes are copied into the QByteArray before the BIO is freed.
QByteArray pem(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

QByteArray pem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // The private key is written without encryption, so QSslKey can load it without a passphrase.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

TestTlsAuthority make()
{
    KeyPair rootKey = newKey();
    KeyPair serverKey = newKey();
    requireFixture(rootKey && serverKey, "test keys");
    Certificate root = issue("Kelmar Test TLS Root", rootKey.get(), nullptr, rootKey.get(), true);
    // The server's common name is also 127.0.0.1. The server certificate is signed with the root's
    // key.
    Certificate server = issue("127.0.0.1", serverKey.get(), root.get(), rootKey.get(), false);
    TestTlsAuthority authority;
    authority.rootCertificate = QSslCertificate(pem(root.get()), QSsl::Pem);
    authority.serverCertificate = QSslCertificate(pem(server.get()), QSsl::Pem);
    // The key is P-256, so it is loaded as an EC key.
    authority.serverKey = QSslKey(pem(serverKey.get()), QSsl::Ec, QSsl::Pem);
    return authority;
}

} // namespace

const TestTlsAuthority& TestTlsAuthority::shared()
{
    // A function-local static is built once, and C++ makes that first build thread-safe.
    static const TestTlsAuthority authority = make();
    return authority;
}

QString TestTlsAuthority::installTrustedRoot() const
{
    // The process id in the name gives each test process its own file.
    const QString path = QDir::temp().filePath(QStringLiteral("kelmar-test-tls-root-%1.pem").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(rootCertificate.toPem());
    file.close();
    // Programs started after this call inherit the variable.
    qputenv("KELMAR_TEST_TLS_ROOT", QFile::encodeName(path));
    return path;
}

} // namespace kelmar::testing
