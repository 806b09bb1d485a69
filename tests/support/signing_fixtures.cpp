/*
 * Makes throw-away code-signing identities at run time. Two certificate authorities are built once
 * per process, a trusted one and an unknown one, each with a self-signed Ed25519 root and an ECDSA
 * intermediate. Only the trusted root is written to a temporary folder and named in
 * KELMAR_TEST_TRUST_ROOT. Each request for a signer makes a leaf certificate under the chosen
 * intermediate and writes its key and chain files. The signer is then cached by its options, so a
 * repeated request returns the same files.
 */
#include "support/signing_fixtures.h"

#include "platform/certificate_issuer.h"
#include "support/fixture_requirement.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <openssl/sha.h>

#include <memory>

namespace kelmar::testing {
namespace {

SigningKey makeKey(TestKeyType type)
{
    // Ed25519 is chosen only when asked for; every other value gives ECDSA.
    auto key = SigningKey::generate(type == TestKeyType::ed25519 ? SigningKeyType::ed25519 : SigningKeyType::ecdsa);
    requireFixture(key.has_value(), "key generation failed");
    return *key;
}

X509Certificate makeCertificate(const QString& commonName, const QString& unit, const SigningKey& key,
                                const X509Certificate* issuer, const SigningKey& issuerKey, bool authority, bool codeSigning)
{
    CertificateRequest request;
    request.organization = QStringLiteral("Kelmar Test");
    request.organizationalUnit = unit;
    request.commonName = commonName;
    request.authority = authority;
    request.codeSigning = codeSigning;
    auto certificate = issueCertificate(request, key, issuer, issuerKey);
    requireFixture(certificate.has_value(), "certificate issuing failed");
    return *certificate;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // The open result is handed to requireFixture, so a file that cannot be opened is reported
    // with this message instead of being written.
    requireFixture(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write a fixture file");
    file.write(bytes);
}

// A root and an intermediate under it.
struct Authority final {
    SigningKey rootKey;
    X509Certificate root;
    SigningKey intermediateKey;
    X509Certificate intermediate;
};

// The root has no issuer and is signed with its own key. The intermediate is signed by the root.
// Both are authorities, and neither may sign code.
Authority makeAuthority(const QString& name)
{
    SigningKey rootKey = makeKey(TestKeyType::ed25519);
    X509Certificate root = makeCertificate(name + " Root CA", {}, rootKey, nullptr, rootKey, true, false);
    SigningKey intermediateKey = makeKey(TestKeyType::ecdsa);
    X509Certificate intermediate
        = makeCertificate(name + " Developer ID CA", {}, intermediateKey, &root, rootKey, true, false);
    return Authority{rootKey, root, intermediateKey, intermediate};
}

} // namespace

// The members are built in declaration order, so the folder exists before the two authorities
// generate their four keys.
struct TestSigningAuthority::State final {
    // Outside the per-test home folders, which are replaced before every test.
    QTemporaryDir folder{QStringLiteral("/tmp/kelmar-test-signing-XXXXXX")};
    Authority trusted = makeAuthority(QStringLiteral("Kelmar Test"));
    Authority unknown = makeAuthority(QStringLiteral("Unknown Test"));
    // Keyed by the option string built in signer(); each value is a copy that holds the file
    // paths.
    QMap<QString, TestSigner> signers;
    // Counts the signers made so far, which gives each one its own file names: signer-1, signer-2
    // and so on.
    int created = 0;
};

// The hex digest is lower case, because QByteArray::toHex writes lower-case digits.
QString TestSigner::certificateIdentity() const
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(leafDer.constData()), static_cast<size_t>(leafDer.size()), digest);
    return QStringLiteral("CERTSHA256:") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

// Runs on the first call to shared(). Setting the variable there means programs started after that
// call inherit it.
TestSigningAuthority::TestSigningAuthority() : state_(std::make_unique<State>())
{
    requireFixture(state_->folder.isValid(), "no temporary folder for signing fixtures");
    writeFile(trustedRootPath(), state_->trusted.root.pem());
    qputenv("KELMAR_TEST_TRUST_ROOT", QFile::encodeName(trustedRootPath()));
}

TestSigningAuthority::~TestSigningAuthority() = default;

TestSigningAuthority& TestSigningAuthority::shared()
{
    // A function-local static is made once, on first use. It is destroyed when the program exits,
    // and then its QTemporaryDir removes the folder.
    static TestSigningAuthority authority;
    return authority;
}

QString TestSigningAuthority::trustedRootPath() const
{
    return state_->folder.path() + "/trusted-root.pem";
}

TestSigner TestSigningAuthority::signer(const TestSignerOptions& options)
{
    // Every option field goes into the key, separated by dashes, so signers differ whenever any
    // option differs.
    const QString key = QStringLiteral("%1-%2-%3-%4-%5")
                            .arg(options.team)
                            .arg(int(options.keyType))
                            .arg(options.developerId)
                            .arg(options.trustedRoot)
                            .arg(options.codeSigningUsage);
    if (state_->signers.contains(key))
        return state_->signers.value(key);

    const Authority& authority = options.trustedRoot ? state_->trusted : state_->unknown;
    const SigningKey leafKey = makeKey(options.keyType);
    // With the defaults this gives "Developer ID Application: Kelmar Test (ABCDE12345)".
    const QString commonName = (options.developerId ? QStringLiteral("Developer ID Application: ") : QStringLiteral("Apple Development: "))
        + QStringLiteral("Kelmar Test (%1)").arg(options.team);
    // The team becomes the leaf's organizational unit. The leaf is not an authority, and it gets
    // the code-signing usage only when asked.
    const X509Certificate leaf = makeCertificate(commonName, options.team, leafKey, &authority.intermediate,
                                                 authority.intermediateKey, false, options.codeSigningUsage);

    TestSigner signer;
    // For example, the third signer made uses the names "<folder>/signer-3-key.pem" and
    // "<folder>/signer-3-chain.pem".
    const QString base = state_->folder.path() + QStringLiteral("/signer-%1").arg(++state_->created);
    signer.keyPath = base + "-key.pem";
    signer.certificatesPath = base + "-chain.pem";
    writeFile(signer.keyPath, leafKey.privatePem());
    // The chain file holds the leaf and then the intermediate. The root is left out of it.
    writeFile(signer.certificatesPath, leaf.pem() + authority.intermediate.pem());
    signer.leafDer = leaf.der();
    signer.teamIdentifier = options.team;
    state_->signers.insert(key, signer);
    return signer;
}

} // namespace kelmar::testing
