/*
 * Checks that CodeSignature::verify accepts bundles signed by the test authority with either key
 * type and still accepts a durable copy of one. It also checks that each kind of tampering is
 * refused with its own error kind. A signature under an unknown root is refused, yet
 * CodeSignature::read still reports what it claims. CodeRequirement::designated builds text that
 * parse reads back and that matches only the signer's own team. Each fixture test gets a fresh
 * temporary folder; makeSignedBundle builds a bundle holding a nested login-item bundle and signs
 * the outer one.
 */
#include "platform/code_requirement.h"
#include "platform/code_signature.h"
#include "platform/durable_file.h"
#include "platform/durable_tree_copy.h"

#include "support/signing_fixtures.h"
#include "support/test_bundles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kelmar;
using namespace kelmar::testing;

namespace {

std::vector<X509Certificate> trustedRoots()
{
    // If the root PEM cannot be read, an empty list is returned rather than failing here, leaving
    // verify with no roots at all.
    const auto pem = readWholeFile(TestSigningAuthority::shared().trustedRootPath());
    return pem ? X509Certificate::allFromPem(*pem) : std::vector<X509Certificate>{};
}

void appendTo(const QString& path, const QByteArray& bytes)
{
    // Append mode creates a missing file, so this both extends existing files and adds new ones.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

class CodeSignatureTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString bundle() const { return folder.path() + "/Kelmar Clipboard.app"; }
    QString nested() const { return bundle() + "/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app"; }

    void makeSignedBundle(const TestSignerOptions& options = {})
    {
        TestBundleContents contents;
        contents.nestedBundle = true;
        makeTestBundle(bundle(), contents);
        signTestBundle(bundle(), TestSigningAuthority::shared().signer(options));
    }
};

TEST_F(CodeSignatureTest, AcceptsABundleAsSignedWithEitherKeyType)
{
    for (const TestKeyType type : {TestKeyType::ecdsa, TestKeyType::ed25519}) {
        // Both key types reuse the same path, so the previous iteration's bundle is removed first
        // and each signing starts from nothing.
        QDir(bundle()).removeRecursively();
        TestSignerOptions options;
        options.keyType = type;
        makeSignedBundle(options);
        const auto verified = CodeSignature::verify(bundle(), trustedRoots());
        ASSERT_TRUE(verified) << verified.error().description().toStdString();
        EXPECT_EQ(verified->identifier, "com.kelmar.clipboard");
        EXPECT_EQ(verified->teamIdentifier(), "ABCDE12345");
        // Two authority names are expected; the first is the leaf's subject.
        ASSERT_EQ(verified->authorities().size(), 2);
        EXPECT_EQ(verified->authorities().first(), "Developer ID Application: Kelmar Test (ABCDE12345)");
        EXPECT_EQ(verified->leafCertificateDer(), TestSigningAuthority::shared().signer(options).leafDer);
    }
}

TEST_F(CodeSignatureTest, ADurableCopyStillVerifies)
{
    makeSignedBundle();
    const QString copy = folder.path() + "/.Kelmar Clipboard.candidate.app";
    const auto copied = copyTreeDurably(bundle(), copy);
    ASSERT_TRUE(copied) << copied.error().description().toStdString();
    EXPECT_TRUE(CodeSignature::verify(copy, trustedRoots()));
    // The copy must keep Base.lproj as a link rather than a copy of its target, or the link entry
    // recorded in the signature would not match.
    EXPECT_TRUE(QFileInfo(copy + "/Contents/Resources/Base.lproj").isSymLink());
}

struct Tampering {
    const char* name;
    std::function<void(const QString& bundle)> change;
    CodeSignatureError::Kind expected;
};

// Makes failure messages show the case name instead of the raw bytes of the struct.
void PrintTo(const Tampering& c, std::ostream* out)
{
    *out << c.name;
}

class TamperedBundleTest : public CodeSignatureTest, public ::testing::WithParamInterface<Tampering> {};

TEST_P(TamperedBundleTest, IsRefused)
{
    makeSignedBundle();
    GetParam().change(bundle());
    const auto verified = CodeSignature::verify(bundle(), trustedRoots());
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().kind, GetParam().expected) << verified.error().description().toStdString();
    EXPECT_FALSE(verified.error().description().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TamperedBundleTest,
    ::testing::Values(
        Tampering{"OneChangedByte",
                  [](const QString& b) {
                      // Overwrites the byte at offset 3 in place, so the size stays the same and
                      // only the content differs.
                      QFile file(b + "/Contents/MacOS/KelmarClipboard");
                      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                      file.seek(3);
                      file.write("X");
                  },
                  CodeSignatureError::Kind::fileModified},
        Tampering{"ExtraFile", [](const QString& b) { appendTo(b + "/Contents/MacOS/payload", "x"); }, CodeSignatureError::Kind::fileAdded},
        Tampering{"ExtraFolder", [](const QString& b) { QDir().mkpath(b + "/Contents/PlugIns"); }, CodeSignatureError::Kind::fileAdded},
        Tampering{"MissingFile", [](const QString& b) { QFile::remove(b + "/Contents/Resources/test-app-behaviour"); },
                  CodeSignatureError::Kind::fileMissing},
        Tampering{"ChangedMode",
                  [](const QString& b) { QFile::setPermissions(b + "/Contents/Info.json", QFile::ReadOwner | QFile::WriteOwner); },
                  CodeSignatureError::Kind::permissionsChanged},
        Tampering{"RetargetedLink",
                  [](const QString& b) {
                      // The new target ../MacOS still lies inside the bundle, so the expected
                      // error is linkChanged rather than linkEscapes.
                      QFile::remove(b + "/Contents/Resources/Base.lproj");
                      QFile::link(QStringLiteral("../MacOS"), b + "/Contents/Resources/Base.lproj");
                  },
                  CodeSignatureError::Kind::linkChanged},
        Tampering{"LinkOutOfTheBundle", [](const QString& b) { QFile::link(QStringLiteral("/etc/passwd"), b + "/Contents/passwd"); },
                  CodeSignatureError::Kind::linkEscapes},
        Tampering{"FileReplacedByFolder",
                  [](const QString& b) {
                      QFile::remove(b + "/Contents/Resources/test-app-behaviour");
                      QDir().mkpath(b + "/Contents/Resources/test-app-behaviour");
                  },
                  CodeSignatureError::Kind::kindChanged},
        Tampering{"ExtraFileInSignatureFolder", [](const QString& b) { appendTo(b + "/Contents/_CodeSignature/CodeRequirements", "x"); },
                  CodeSignatureError::Kind::fileAdded},
        Tampering{"EditedManifest", [](const QString& b) { appendTo(b + "/Contents/_CodeSignature/CodeResources", " "); },
                  CodeSignatureError::Kind::signatureMismatch},
        Tampering{"DamagedSignatureFile", [](const QString& b) { appendTo(b + "/Contents/_CodeSignature/CodeSignature", "}"); },
                  CodeSignatureError::Kind::damagedSignature},
        Tampering{"Unsigned", [](const QString& b) { QDir(b + "/Contents/_CodeSignature").removeRecursively(); },
                  CodeSignatureError::Kind::notSigned},
        Tampering{"NestedBundleChangedAndOuterResigned",
                  [](const QString& b) {
                      appendTo(b + "/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app/Contents/Resources/test-app-behaviour", "x");
                      // Only the outer bundle is signed again: its manifest covers the change,
                      // the nested bundle's own signature does not.
                      const TestSigner signer = TestSigningAuthority::shared().signer();
                      // The signing tool is run directly on the outer bundle only, so the nested
                      // bundle keeps its old signature over changed content.
                      const ProgramRun run = runProgram(builtProgram("tools/kelmar-sign/kelmar-sign"),
                                                        {"sign", "--key", signer.keyPath, "--certificates", signer.certificatesPath, b});
                      ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
                  },
                  CodeSignatureError::Kind::nestedBundle}),
    [](const ::testing::TestParamInfo<Tampering>& info) { return info.param.name; });

TEST_F(CodeSignatureTest, RefusesASignatureFromAnUnknownRoot)
{
    TestSignerOptions options;
    options.trustedRoot = false;
    makeSignedBundle(options);
    const auto verified = CodeSignature::verify(bundle(), trustedRoots());
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().kind, CodeSignatureError::Kind::untrustedChain);
    // What the signature claims can still be read, as the display of it does.
    const auto information = CodeSignature::read(bundle());
    ASSERT_TRUE(information);
    EXPECT_EQ(information->teamIdentifier(), "ABCDE12345");
}

TEST_F(CodeSignatureTest, DesignatedRequirementNamesIdentifierAndTeam)
{
    makeSignedBundle();
    const auto information = CodeSignature::verify(bundle(), trustedRoots());
    ASSERT_TRUE(information);
    // With a team present, the requirement names the identifier, a trusted anchor and the leaf's
    // subject OU equal to the team.
    const QString designated = CodeRequirement::designated(*information);
    EXPECT_EQ(designated, "identifier \"com.kelmar.clipboard\" and anchor trusted and certificate leaf[subject.OU] = \"ABCDE12345\"");

    const auto requirement = CodeRequirement::parse(designated);
    ASSERT_TRUE(requirement);
    EXPECT_TRUE(requirement->isSatisfiedBy(*information));

    SigningInformation otherTeam = *information;
    otherTeam.certificates = CodeSignature::read(bundle())->certificates;
    // A second bundle is signed with team ZZZZZ99999 in its own temporary folder; the requirement
    // parsed from the first must reject it.
    TestSignerOptions other;
    other.team = "ZZZZZ99999";
    QTemporaryDir second;
    const QString otherBundle = second.path() + "/Kelmar Clipboard.app";
    makeTestBundle(otherBundle);
    signTestBundle(otherBundle, TestSigningAuthority::shared().signer(other));
    const auto otherInformation = CodeSignature::verify(otherBundle, trustedRoots());
    ASSERT_TRUE(otherInformation);
    EXPECT_FALSE(requirement->isSatisfiedBy(*otherInformation));
}

TEST(CodeRequirementTest, ACertificateWithoutTeamIsDesignatedByItsDigest)
{
    QTemporaryDir folder;
    const QString bundle = folder.path() + "/Kelmar Clipboard.app";
    makeTestBundle(bundle);
    TestSignerOptions options;
    // An empty team leaves no OU to name, so the designated requirement pins the leaf certificate
    // by its hash instead.
    options.team = QString();
    signTestBundle(bundle, TestSigningAuthority::shared().signer(options));
    const auto information = CodeSignature::read(bundle);
    ASSERT_TRUE(information);
    EXPECT_FALSE(information->teamIdentifier());
    const QString designated = CodeRequirement::designated(*information);
    EXPECT_TRUE(designated.contains("certificate leaf = H\"")) << designated.toStdString();
    EXPECT_TRUE(CodeRequirement::parse(designated)->isSatisfiedBy(*information));
}

TEST(CodeRequirementTest, RefusesTextItDoesNotKnow)
{
    // The inputs are empty text, an unquoted identifier, an unknown anchor form, a dangling `and`,
    // an `or` combination and a three-digit hash; each must fail with requirementUnreadable.
    for (const char* text : {"", "identifier com.kelmar.clipboard", "anchor apple generic",
                             "identifier \"a\" and", "identifier \"a\" or anchor trusted", "certificate leaf = H\"abc\""}) {
        const auto parsed = CodeRequirement::parse(QString::fromLatin1(text));
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().kind, CodeSignatureError::Kind::requirementUnreadable);
    }
}

} // namespace
