/*
 * Tests the code-signing checks, the signing-identity format and the trust anchors. The fixture
 * builds an app bundle in a temporary folder and signs it with a signer from the shared test
 * authority. Options can make that signer's root untrusted or its certificate lack code-signing
 * use. Each test then runs CodeSigningChecks on the bundle path and compares what it reads with
 * the signer that made it.
 */
#include "updates/code_signing_checks.h"
#include "updates/signing_identity.h"
#include "updates/trust_anchors.h"

#ifndef KELMAR_TEST_BUILD
#error "These tests sign bundles with a test root, which only a test build trusts (building the tests makes one)."
#endif

#include "support/signing_fixtures.h"
#include "support/test_bundles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::testing;

namespace {

class CodeSigningChecksTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString bundle() const { return folder.path() + "/Kelmar Clipboard.app"; }

    // Returns the signer, so a test can compare its certificate identity with the policy read back
    // from the bundle.
    TestSigner makeSignedBundle(const TestSignerOptions& options = {})
    {
        makeTestBundle(bundle());
        const TestSigner signer = TestSigningAuthority::shared().signer(options);
        signTestBundle(bundle(), signer);
        return signer;
    }
};

// Accepted forms are ten upper-case letters or digits, or "CERTSHA256:" followed by 64 lower-case
// characters. Lower-case letters in the first form, nine or eleven characters, "-", empty,
// upper-case hex, 63 characters, a lower-case prefix and a trailing newline are each refused.
TEST(SigningIdentityTest, PermitsOnlyTheTwoForms)
{
    EXPECT_TRUE(SigningIdentity::isPermitted("ABCDE12345"));
    EXPECT_TRUE(SigningIdentity::isPermitted("CERTSHA256:" + QString(64, u'a')));
    for (const QString& refused : {QStringLiteral("ABCDe12345"), QStringLiteral("ABCDE1234"), QStringLiteral("ABCDE123456"),
                                   QStringLiteral("-"), QStringLiteral(""), "CERTSHA256:" + QString(64, u'A'),
                                   "CERTSHA256:" + QString(63, u'a'), "certsha256:" + QString(64, u'a'),
                                   "CERTSHA256:" + QString(64, u'a') + "\n"})
        EXPECT_FALSE(SigningIdentity::isPermitted(refused)) << refused.toStdString();
}

TEST(TrustAnchorsTest, TheReleaseRootIsAlwaysTrusted)
{
    // The release root must always be the first of the signing roots.
    const X509Certificate root = TrustAnchors::releaseRoot();
    EXPECT_EQ(root.subjectCommonName(), "Kelmar Release Root CA");
    const auto roots = TrustAnchors::signingRoots();
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front().der(), root.der());
}

TEST_F(CodeSigningChecksTest, AGoodBundlePassesEveryCheck)
{
    const TestSigner signer = makeSignedBundle();
    const auto verified = CodeSigningChecks::verifyDeepStrict(bundle());
    ASSERT_TRUE(verified) << verified.error().description().toStdString();
    EXPECT_TRUE(CodeSigningChecks::assessForExecution(bundle()));
    // The policy read from the bundle equals the signer's certificate identity and has the
    // CERTSHA256 form.
    EXPECT_EQ(CodeSigningChecks::certificatePolicy(bundle()), signer.certificateIdentity());
    EXPECT_TRUE(SigningIdentity::isCertificateIdentity(*CodeSigningChecks::certificatePolicy(bundle())));

    const auto details = CodeSigningChecks::signingDetails(bundle());
    ASSERT_TRUE(details);
    EXPECT_EQ(details->teamIdentifier(), "ABCDE12345");
    EXPECT_TRUE(details->authorities().first().startsWith(CodeSigningChecks::developerIdAuthorityPrefix));

    const auto requirement = CodeSigningChecks::designatedRequirement(bundle());
    ASSERT_TRUE(requirement);
    // The bundle satisfies its own designated requirement but not one naming another identifier.
    EXPECT_TRUE(CodeSigningChecks::verifyRequirement(bundle(), *requirement));
    EXPECT_FALSE(CodeSigningChecks::verifyRequirement(bundle(), "identifier \"com.other.app\" and anchor trusted"));
}

// With an untrusted root, both verification and assessment fail, but the certificate policy can
// still be read.
TEST_F(CodeSigningChecksTest, AnUnknownRootFailsVerificationButKeepsItsPolicy)
{
    TestSignerOptions options;
    options.trustedRoot = false;
    const TestSigner signer = makeSignedBundle(options);
    const auto verified = CodeSigningChecks::verifyDeepStrict(bundle());
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().kind, CodeSignatureError::Kind::untrustedChain);
    EXPECT_FALSE(CodeSigningChecks::assessForExecution(bundle()));
    EXPECT_EQ(CodeSigningChecks::certificatePolicy(bundle()), signer.certificateIdentity());
}

// A certificate without code-signing use passes deep verification, yet assessment refuses it as
// notForCodeSigning.
TEST_F(CodeSigningChecksTest, AssessmentWantsACodeSigningCertificateAndAProgram)
{
    TestSignerOptions options;
    options.codeSigningUsage = false;
    makeSignedBundle(options);
    ASSERT_TRUE(CodeSigningChecks::verifyDeepStrict(bundle()));
    const auto assessed = CodeSigningChecks::assessForExecution(bundle());
    ASSERT_FALSE(assessed);
    EXPECT_EQ(assessed.error().kind, CodeSignatureError::Kind::notForCodeSigning);
}

// An unsigned bundle yields neither a policy nor a designated requirement.
TEST_F(CodeSigningChecksTest, AnUnsignedBundleHasNoPolicy)
{
    makeTestBundle(bundle());
    EXPECT_FALSE(CodeSigningChecks::certificatePolicy(bundle()));
    EXPECT_FALSE(CodeSigningChecks::designatedRequirement(bundle()));
}

} // namespace
