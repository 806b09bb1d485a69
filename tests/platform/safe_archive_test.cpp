/*
 * Checks that SafeArchive lists and unpacks a zip archive only when all of it keeps to one
 * top-level folder ending in .app, and otherwise refuses it whole with a kind of error. Each test
 * writes its archive with the test zip writer into a fresh temporary folder beside an empty
 * staging folder. Each hostile case adds entries to a good bundle, and both list and extract must
 * refuse it with nothing written anywhere.
 */
#include "platform/safe_archive.h"

#include "support/zip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kelmar;
using kelmar::testing::ZipEntry;

namespace {

// Holds the test's temporary folder, which goes with the fixture. The archive and the staging
// folder both lie in it, so anything written outside staging is seen by filesOutsideStaging.
class SafeArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString archive() const { return folder.path() + "/update.zip"; }
    QString staging() const { return folder.path() + "/staging"; }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(staging()));
    }

    // Default rules except for a required .app suffix on the top-level folder; the limit tests
    // change their own copy of these.
    static SafeArchiveRules bundleRules()
    {
        SafeArchiveRules rules;
        rules.requiredTopLevelSuffix = QStringLiteral(".app");
        return rules;
    }

    // Everything below the test folder, except the archive and the staging folder itself.
    QStringList filesOutsideStaging() const
    {
        QStringList found;
        QDirIterator walk(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            // The staging folder and everything under it are passed over. Matching staging plus a
            // slash keeps a sibling such as staging-old from being passed over with it.
            if (path != archive() && path != staging() && !path.startsWith(staging() + "/"))
                found.append(path);
        }
        return found;
    }

    QStringList stagingContents() const
    {
        return QDir(staging()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// Seven entries: three folders, two files and two relative links, one of which climbs with .. yet
// stays inside the bundle. Each hostile case is appended to this list.
std::vector<ZipEntry> goodBundle()
{
    return {
        ZipEntry::folder("Kelmar Clipboard.app/"),
        ZipEntry::folder("Kelmar Clipboard.app/Contents/"),
        ZipEntry::file("Kelmar Clipboard.app/Contents/Info.json", "{}"),
        ZipEntry::folder("Kelmar Clipboard.app/Contents/MacOS/", 0750),
        ZipEntry::file("Kelmar Clipboard.app/Contents/MacOS/KelmarClipboard", "#!/bin/sh\n", 0755),
        ZipEntry::link("Kelmar Clipboard.app/Contents/Current", "MacOS/KelmarClipboard"),
        ZipEntry::link("Kelmar Clipboard.app/Contents/MacOS/Info", "../Info.json"),
    };
}

TEST_F(SafeArchiveTest, UnpacksABundleWithItsModesAndLinks)
{
    kelmar::testing::writeZip(archive(), goodBundle());

    const auto listed = SafeArchive::list(archive(), bundleRules());
    ASSERT_TRUE(listed) << listed.error().description().toStdString();
    EXPECT_EQ(listed->size(), 7);
    ASSERT_TRUE(SafeArchive::extract(archive(), staging(), bundleRules()));

    const QString bundle = staging() + "/Kelmar Clipboard.app";
    QFile program(bundle + "/Contents/MacOS/KelmarClipboard");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "#!/bin/sh\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(program.fileName()).constData(), &info), 0);
    // The mask keeps the permission and set-id bits and drops the file type bits of st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(bundle + "/Contents/MacOS").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    // symLinkTarget answers with an absolute path, so the relative target MacOS/KelmarClipboard is
    // compared as its full path within the bundle.
    EXPECT_EQ(QFile::symLinkTarget(bundle + "/Contents/Current"), bundle + "/Contents/MacOS/KelmarClipboard");
    EXPECT_EQ(QFileInfo(bundle + "/Contents/MacOS/Info").symLinkTarget(), bundle + "/Contents/Info.json");
    EXPECT_TRUE(filesOutsideStaging().isEmpty());
}

// One refusal: the entries added after the good bundle, and the kind of error both list and
// extract must give.
struct HostileCase {
    const char* name;
    std::vector<ZipEntry> entries;
    SafeArchiveError::Kind expected;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostileArchiveTest : public SafeArchiveTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArchiveTest, IsRefusedBeforeAnythingIsWritten)
{
    std::vector<ZipEntry> entries = goodBundle();
    entries.insert(entries.end(), GetParam().entries.begin(), GetParam().entries.end());
    // The hostile entries come after the good ones, so extract meets entries it could write before
    // it meets the one it must refuse.
    kelmar::testing::writeZip(archive(), entries);

    const auto listed = SafeArchive::list(archive(), bundleRules());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, GetParam().expected) << listed.error().description().toStdString();
    // Every hostile case counts as unsafe content; an archive that cannot be read does not.
    EXPECT_TRUE(listed.error().isUnsafeContent());

    const auto extracted = SafeArchive::extract(archive(), staging(), bundleRules());
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().kind, GetParam().expected);
    EXPECT_TRUE(stagingContents().isEmpty());
    EXPECT_TRUE(filesOutsideStaging().isEmpty()) << filesOutsideStaging().join(", ").toStdString();
}

// ParentAfterLink: self points at the bundle folder, so self/.. reaches the staging folder though
// its text stays within the bundle. WriteThroughLink: Resources links to MacOS, so the planted
// file would land in MacOS. ReplacesAFile repeats Info.json with other content. The last argument
// names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Refusals, HostileArchiveTest,
    ::testing::Values(
        HostileCase{"ParentPart", {ZipEntry::file("Kelmar Clipboard.app/../escaped", "x")}, SafeArchiveError::Kind::unsafePath},
        HostileCase{"DeepParentPart", {ZipEntry::file("Kelmar Clipboard.app/Contents/../../../escaped", "x")}, SafeArchiveError::Kind::unsafePath},
        HostileCase{"Absolute", {ZipEntry::file("/tmp/escaped", "x")}, SafeArchiveError::Kind::unsafePath},
        HostileCase{"Backslash", {ZipEntry::file("Kelmar Clipboard.app\\..\\escaped", "x")}, SafeArchiveError::Kind::unsafePath},
        HostileCase{"ControlCharacter", {ZipEntry::file("Kelmar Clipboard.app/a\nb", "x")}, SafeArchiveError::Kind::unsafePath},
        HostileCase{"OutsideTopLevelBundle", {ZipEntry::file("__MACOSX/._Kelmar", "x")}, SafeArchiveError::Kind::outsideTopLevelFolder},
        HostileCase{"LooseTopLevelFile", {ZipEntry::file("README", "x")}, SafeArchiveError::Kind::outsideTopLevelFolder},
        HostileCase{"AbsoluteLink", {ZipEntry::link("Kelmar Clipboard.app/Contents/passwd", "/etc/passwd")}, SafeArchiveError::Kind::unsafeLink},
        HostileCase{"LinkClimbingOut", {ZipEntry::link("Kelmar Clipboard.app/Contents/up", "../../..")}, SafeArchiveError::Kind::unsafeLink},
        HostileCase{"LinkIntoSiblingBundle", {ZipEntry::link("Kelmar Clipboard.app/Contents/other", "../../Other.app")}, SafeArchiveError::Kind::unsafeLink},
        HostileCase{"ParentAfterLink",
                    {ZipEntry::link("Kelmar Clipboard.app/self", "."), ZipEntry::link("Kelmar Clipboard.app/out", "self/..")},
                    SafeArchiveError::Kind::unsafeLink},
        HostileCase{"WriteThroughLink",
                    {ZipEntry::link("Kelmar Clipboard.app/Contents/Resources", "MacOS"),
                     ZipEntry::file("Kelmar Clipboard.app/Contents/Resources/planted", "x")},
                    SafeArchiveError::Kind::unsafeLink},
        HostileCase{"ReplacesAFile", {ZipEntry::file("Kelmar Clipboard.app/Contents/Info.json", "{\"evil\": 1}")}, SafeArchiveError::Kind::duplicateEntry},
        HostileCase{"SetUserId", {ZipEntry::file("Kelmar Clipboard.app/Contents/MacOS/helper", "x", 04755)}, SafeArchiveError::Kind::setIdBits},
        HostileCase{"SetGroupIdFolder", {ZipEntry::folder("Kelmar Clipboard.app/Contents/Shared/", 02755)}, SafeArchiveError::Kind::setIdBits}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST_F(SafeArchiveTest, RefusesAnEmptyArchive)
{
    kelmar::testing::writeZip(archive(), {});
    const auto listed = SafeArchive::list(archive(), bundleRules());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, SafeArchiveError::Kind::noEntries);
}

// The top-level folder and the files f1 to f49998 make 49,999 entries, the limit itself, and they
// are listed; one more file makes 50,000 and is refused.
TEST_F(SafeArchiveTest, AllowsTheEntryLimitAndRefusesOneMore)
{
    SafeArchiveRules rules = bundleRules();
    rules.maximumEntries = 49'999;
    std::vector<ZipEntry> entries{ZipEntry::folder("Big.app/")};
    for (int i = 1; i < 49'999; ++i)
        entries.push_back(ZipEntry::file(QStringLiteral("Big.app/f%1").arg(i), {}));
    kelmar::testing::writeZip(archive(), entries);
    EXPECT_TRUE(SafeArchive::list(archive(), rules));

    entries.push_back(ZipEntry::file("Big.app/one-more", {}));
    kelmar::testing::writeZip(archive(), entries);
    const auto listed = SafeArchive::list(archive(), rules);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, SafeArchiveError::Kind::tooManyEntries);
}

// Each file alone is 600 bytes, below the 1000-byte limit; together they make 1200, and extract
// refuses them.
TEST_F(SafeArchiveTest, RefusesContentBeyondTheSizeLimit)
{
    SafeArchiveRules rules = bundleRules();
    rules.maximumTotalBytes = 1000;
    kelmar::testing::writeZip(archive(), {ZipEntry::file("A.app/a", QByteArray(600, 'a')), ZipEntry::file("A.app/b", QByteArray(600, 'b'))});
    const auto extracted = SafeArchive::extract(archive(), staging(), rules);
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().kind, SafeArchiveError::Kind::tooLarge);
}

TEST_F(SafeArchiveTest, ReportsAFileThatIsNoArchiveAsUnreadable)
{
    QFile file(archive());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a zip archive");
    file.close();
    const auto listed = SafeArchive::list(archive(), bundleRules());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, SafeArchiveError::Kind::unreadable);
    EXPECT_FALSE(listed.error().isUnsafeContent());
}

TEST_F(SafeArchiveTest, NeverWritesThroughALinkAlreadyInTheDestination)
{
    // A destination prepared by someone else: the bundle folder is a link out.
    const QString outside = folder.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, staging() + "/Kelmar Clipboard.app"));
    kelmar::testing::writeZip(archive(), goodBundle());
    // The archive is the good bundle, so only the link already in place can make extract fail. The
    // outside folder staying empty shows nothing went through it.
    const auto extracted = SafeArchive::extract(archive(), staging(), bundleRules());
    ASSERT_FALSE(extracted);
    EXPECT_TRUE(QDir(outside).isEmpty());
}

} // namespace
