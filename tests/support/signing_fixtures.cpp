#include "support/signing_fixtures.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace kelmar::testing {
namespace {

using Key = std::shared_ptr<EVP_PKEY>;
using Certificate = std::shared_ptr<X509>;

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

Key makeKey(TestKeyType type)
{
    EVP_PKEY* key = type == TestKeyType::ed25519 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")
                                                 : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    require(key != nullptr, "key generation failed");
    return Key(key, EVP_PKEY_free);
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension failed");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

struct Subject final {
    QString commonName;
    QString organizationalUnit;
};

Certificate makeCertificate(const Subject& subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                            bool codeSigning)
{
    Certificate certificate(X509_new(), X509_free);
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24 * 365);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Kelmar Test"), -1, -1, 0);
    if (!subject.organizationalUnit.isEmpty()) {
        const QByteArray unit = subject.organizationalUnit.toUtf8();
        X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(unit.constData()), -1, -1, 0);
    }
    const QByteArray common = subject.commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common.constData()), -1, -1, 0);
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    X509_set_pubkey(certificate.get(), key);
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer)
        addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (authority) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate.get(), signer, NID_ext_key_usage, codeSigning ? "codeSigning" : "emailProtection");
    }
    EVP_PKEY* signingKey = issuerKey ? issuerKey : key;
    const EVP_MD* digest = EVP_PKEY_get_base_id(signingKey) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    require(X509_sign(certificate.get(), signingKey, digest) > 0, "certificate signing failed");
    return certificate;
}

QByteArray pemOf(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(out.get(), certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return QByteArray(data, length);
}

QByteArray pemOf(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return QByteArray(data, length);
}

QByteArray derOf(X509* certificate)
{
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(certificate, &bytes);
    QByteArray der(reinterpret_cast<const char*>(bytes), length);
    OPENSSL_free(bytes);
    return der;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write a fixture file");
    file.write(bytes);
}

// A root and an intermediate under it.
struct Authority final {
    Key rootKey;
    Certificate root;
    Key intermediateKey;
    Certificate intermediate;
};

Authority makeAuthority(const QString& name)
{
    Authority authority;
    authority.rootKey = makeKey(TestKeyType::ed25519);
    authority.root = makeCertificate({name + " Root CA", {}}, authority.rootKey.get(), nullptr, nullptr, true, false);
    authority.intermediateKey = makeKey(TestKeyType::ecdsa);
    authority.intermediate = makeCertificate({name + " Developer ID CA", {}}, authority.intermediateKey.get(),
                                             authority.root.get(), authority.rootKey.get(), true, false);
    return authority;
}

} // namespace

struct TestSigningAuthority::State final {
    // Outside the per-test home folders, which are replaced before every test.
    QTemporaryDir folder{QStringLiteral("/tmp/kelmar-test-signing-XXXXXX")};
    Authority trusted = makeAuthority(QStringLiteral("Kelmar Test"));
    Authority unknown = makeAuthority(QStringLiteral("Unknown Test"));
    QMap<QString, TestSigner> signers;
    int created = 0;
};

QString TestSigner::certificateIdentity() const
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(leafDer.constData()), static_cast<size_t>(leafDer.size()), digest);
    return QStringLiteral("CERTSHA256:") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

TestSigningAuthority::TestSigningAuthority() : state_(std::make_unique<State>())
{
    require(state_->folder.isValid(), "no temporary folder for signing fixtures");
    writeFile(trustedRootPath(), pemOf(state_->trusted.root.get()));
    qputenv("KELMAR_TEST_TRUST_ROOT", QFile::encodeName(trustedRootPath()));
}

TestSigningAuthority::~TestSigningAuthority() = default;

TestSigningAuthority& TestSigningAuthority::shared()
{
    static TestSigningAuthority authority;
    return authority;
}

QString TestSigningAuthority::trustedRootPath() const
{
    return state_->folder.path() + "/trusted-root.pem";
}

TestSigner TestSigningAuthority::signer(const TestSignerOptions& options)
{
    const QString key = QStringLiteral("%1-%2-%3-%4-%5")
                            .arg(options.team)
                            .arg(int(options.keyType))
                            .arg(options.developerId)
                            .arg(options.trustedRoot)
                            .arg(options.codeSigningUsage);
    if (state_->signers.contains(key))
        return state_->signers.value(key);

    const Authority& authority = options.trustedRoot ? state_->trusted : state_->unknown;
    const Key leafKey = makeKey(options.keyType);
    const QString commonName = (options.developerId ? QStringLiteral("Developer ID Application: ") : QStringLiteral("Apple Development: "))
        + QStringLiteral("Kelmar Test (%1)").arg(options.team);
    const Certificate leaf = makeCertificate({commonName, options.team}, leafKey.get(), authority.intermediate.get(),
                                             authority.intermediateKey.get(), false, options.codeSigningUsage);

    TestSigner signer;
    const QString base = state_->folder.path() + QStringLiteral("/signer-%1").arg(++state_->created);
    signer.keyPath = base + "-key.pem";
    signer.certificatesPath = base + "-chain.pem";
    writeFile(signer.keyPath, pemOf(leafKey.get()));
    writeFile(signer.certificatesPath, pemOf(leaf.get()) + pemOf(authority.intermediate.get()));
    signer.leafDer = derOf(leaf.get());
    signer.teamIdentifier = options.team;
    state_->signers.insert(key, signer);
    return signer;
}

} // namespace kelmar::testing
