#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace kelmar::testing {

// One throw-away signing identity: a private key file and its certificate chain file
// (leaf first, then the intermediate) for the signing tool.
struct TestSigner final {
    QString keyPath;
    QString certificatesPath;
    QByteArray leafDer;
    QString teamIdentifier;

    // "CERTSHA256:" + the SHA-256 of the leaf certificate.
    QString certificateIdentity() const;
};

enum class TestKeyType { ed25519, ecdsa };

struct TestSignerOptions final {
    QString team = QStringLiteral("ABCDE12345");
    TestKeyType keyType = TestKeyType::ecdsa;
    bool developerId = true;     // leaf common name "Developer ID Application: …"
    bool trustedRoot = true;     // chained to the root that test builds trust
    bool codeSigningUsage = true;
};

// Keys and certificates made at run time with OpenSSL: a test root CA that test builds
// trust through KELMAR_TEST_TRUST_ROOT (set in this process, and so inherited by every
// program the tests start), an unknown root nobody trusts, and leaf certificates under
// them. Nothing is written outside a process-wide temporary folder.
class TestSigningAuthority final {
public:
    static TestSigningAuthority& shared();

    // The same options give the same signer for the whole test run.
    TestSigner signer(const TestSignerOptions& options = {});

    QString trustedRootPath() const;

private:
    TestSigningAuthority();
    ~TestSigningAuthority();
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace kelmar::testing
