/*
 * Drives the tool store's module install end to end with real signed test bundles. Each test
 * builds a bundle, signs it, zips it into the staging folder, and passes it to installArchive with
 * a catalog entry describing it. The entry's size, digest, version, bundle identifier and team
 * must agree with the archive for an install to succeed. Refusals are checked by error kind, and
 * by the tools and staging folders being left as they were. An update keeps the previous bundle
 * beside the installed one.
 */
#include "companion_tools_fixture.h"
#include "platform/app_bundle.h"
#include "updates/code_signing_checks.h"
#include "updates/tool_package_swap.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace testing;

// A module archive of "clip-tool" staged in ToolStaging, installed through the service.
class ModuleInstallerTest : public CompanionToolsTest {
public:
    // Archives are written here, and install extracts into a folder here, which must be gone
    // afterwards.
    QString staging = storage + QStringLiteral("/ToolStaging");

    // Each version is built in its own folder, so building 1.1 does not overwrite the 1.0 bundle.
    // `signer` lets a test sign with non-default options.
    QString makeArchive(const QString& version, const TestSignerOptions& signer = {})
    {
        const QString built = root.filePath(QStringLiteral("built-") + version);
        const QString bundle = built + QStringLiteral("/Clip Tool.app");
        TestBundleContents contents;
        contents.identifier = QStringLiteral("com.kelmar.cliptool");
        contents.version = version;
        contents.executableName = QStringLiteral("ClipTool");
        makeTestBundle(bundle, contents);
        signTestBundle(bundle, TestSigningAuthority::shared().signer(signer));
        QDir().mkpath(staging);
        const QString zip = staging + QStringLiteral("/clip-tool-") + version + QStringLiteral(".zip");
        writeZip(zip, entriesOfFolder(bundle));
        return zip;
    }

    // Size and SHA-256 are computed from the archive's own bytes, so the entry matches unless a
    // test edits it. The team is the one the installed bundle is checked against at 418.
    static CatalogTool toolFor(const QString& archive, const QString& version)
    {
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        CatalogTool tool;
        tool.id = QStringLiteral("clip-tool");
        tool.name = QStringLiteral("Clip Tool");
        tool.category = QStringLiteral("Utilities");
        tool.version = version;
        tool.distribution = QStringLiteral("module");
        tool.fileSize = bytes.size();
        tool.sha256 = lowerHexText(crypto::sha256(bytes));
        tool.bundleIdentifier = QStringLiteral("com.kelmar.cliptool");
        tool.developerTeamID = QStringLiteral("ABCDE12345");
        return tool;
    }

    // The installed bundle is named after the tool id, not the bundle's display name.
    QString installed() const { return toolsFolder() + QStringLiteral("/clip-tool.app"); }
    QStringList stagingEntries() const { return QDir(staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
};

TEST_F(ModuleInstallerTest, InstallsThenUpdatesKeepingThePreviousBundle)
{
    auto tools = makeTools();
    const QString first = makeArchive(QStringLiteral("1.0"));
    const auto installedFirst = tools->installArchive(first, toolFor(first, QStringLiteral("1.0")));
    ASSERT_TRUE(installedFirst) << installedFirst.error().description().toStdString();
    EXPECT_EQ(*installedFirst, "Installed Clip Tool version 1.0.");
    EXPECT_TRUE(CodeSigningChecks::isTrustedBy(installed(), QStringLiteral("ABCDE12345")));
    // A second store reads the record back, which shows the install was persisted, not just held
    // in memory.
    EXPECT_EQ(makeTools()->loadInstalledRecords().value(QStringLiteral("clip-tool")).version, "1.0");
    EXPECT_TRUE(stagingEntries().isEmpty()) << "the extraction folder is removed";

    const QString second = makeArchive(QStringLiteral("1.1"));
    const auto updated = tools->installArchive(second, toolFor(second, QStringLiteral("1.1")));
    ASSERT_TRUE(updated) << updated.error().description().toStdString();
    EXPECT_EQ(*updated, "Updated Clip Tool to version 1.1. Previous app retained for recovery.");
    EXPECT_EQ(AppBundle::open(installed())->shortVersion(), "1.1");
    // The replaced bundle is kept under a suffixed name. Exactly one such copy must exist, and it
    // must be 1.0.
    const QStringList kept = QDir(toolsFolder()).entryList({QStringLiteral("clip-tool.previous-*.app")}, QDir::Dirs);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(AppBundle::open(toolsFolder() + u'/' + kept.first())->shortVersion(), "1.0");
    EXPECT_FALSE(QFileInfo::exists(ToolPackageSwap::journalPath(installed())));

    // Installing the same 1.1 archive again is refused because it is not newer than the installed
    // version.
    const auto again = tools->installArchive(second, toolFor(second, QStringLiteral("1.1")));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ToolStoreError::Case::notNewerModule);
}

TEST_F(ModuleInstallerTest, RefusalsChangeNothing)
{
    auto tools = makeTools();
    const QString archive = makeArchive(QStringLiteral("1.0"));
    CatalogTool wrongDigest = toolFor(archive, QStringLiteral("1.0"));
    // Any digest other than the archive's is refused as a checksum mismatch.
    wrongDigest.sha256 = QString(64, u'0');
    EXPECT_EQ(tools->installArchive(archive, wrongDigest).error().kind, ToolStoreError::Case::checksumMismatch);
    // The entry says 2.0, but the bundle inside is 1.0, so the package is refused.
    CatalogTool otherVersion = toolFor(archive, QStringLiteral("2.0"));
    EXPECT_EQ(tools->installArchive(archive, otherVersion).error().kind, ToolStoreError::Case::invalidPackage);
    CatalogTool otherTeam = toolFor(archive, QStringLiteral("1.0"));
    otherTeam.developerTeamID = QStringLiteral("ZZZZZ99999");
    EXPECT_EQ(tools->installArchive(archive, otherTeam).error().kind, ToolStoreError::Case::untrustedSignature);
    // The signer is proved before the bundle's information is read.
    CatalogTool otherTeamAndVersion = toolFor(archive, QStringLiteral("2.0"));
    otherTeamAndVersion.developerTeamID = QStringLiteral("ZZZZZ99999");
    EXPECT_EQ(tools->installArchive(archive, otherTeamAndVersion).error().kind, ToolStoreError::Case::untrustedSignature);

    // A folder at the install path with no matching record must make the store refuse rather than
    // overwrite it.
    ASSERT_TRUE(QDir().mkpath(installed())); // present without a record
    EXPECT_EQ(tools->installArchive(archive, toolFor(archive, QStringLiteral("1.0"))).error().kind,
              ToolStoreError::Case::moduleInstallStateMismatch);
    // After all refusals nothing is recorded, staging holds no extraction folder, and the tools
    // folder holds only the planted folder.
    EXPECT_TRUE(tools->installed().isEmpty());
    EXPECT_TRUE(stagingEntries().isEmpty());
    EXPECT_EQ(QDir(toolsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"clip-tool.app"});
}

TEST_F(ModuleInstallerTest, AnArchiveOfMoreThanTwentyThousandEntriesIsRefused)
{
    std::vector<ZipEntry> entries;
    // 20,001 one-byte entries: one over the limit. Their total size is tiny, so the entry count
    // alone causes the refusal.
    for (int i = 0; i < 20'001; ++i)
        entries.push_back(ZipEntry::file(QStringLiteral("Clip Tool.app/f%1").arg(i), "x"));
    QDir().mkpath(staging);
    const QString archive = staging + QStringLiteral("/big.zip");
    writeZip(archive, entries);
    auto tools = makeTools();
    EXPECT_EQ(tools->installArchive(archive, toolFor(archive, QStringLiteral("1.0"))).error().kind, ToolStoreError::Case::invalidPackage);
}

} // namespace
} // namespace kelmar
