/*
 * Checks the installer's one-line failure report, first as a formatting function and then as seen
 * from outside the built program. FailureReport::line is called directly to check quoting and
 * escaping. The other tests run the installer and compare its exit status and standard error, and
 * the log it keeps in the private temporary directory, against that same line. A recovery with
 * nothing to recover must exit 0 and leave the disk unchanged, with no log written.
 */
#include "installer/failure_report.h"

#include "installer_world.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "support/test_files.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::testing;

namespace {

TEST(FailureReportTest, QuotesAndEscapesEveryArgument)
{
    EXPECT_EQ(FailureReport::line("Invalid installer arguments.", {}), "Kelmar update installer: Invalid installer arguments.; args=[]\n");
    EXPECT_EQ(FailureReport::line("X.", {"--app", "a \"b\" \\c", "line\nbreak\ttab\r", QString(QChar(0x1B)), "Grüße ✓"}),
              "Kelmar update installer: X.; args=[\"--app\", \"a \\\"b\\\" \\\\c\", \"line\\nbreak\\ttab\\r\", \"\\u{1B}\", "
              "\"Grüße ✓\"]\n");
}

TEST(FailureReportTest, NoArgumentsGiveOneLineOnStandardErrorAndInTheLog)
{
    const ProgramRun run = runProgram(builtProgram("installer/KelmarUpdateInstaller"), {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.standardOutput.isEmpty());
    EXPECT_EQ(run.standardError, "Kelmar update installer: Invalid installer arguments.; args=[]\n");
    // The log holds exactly the line written to standard error and nothing more.
    EXPECT_EQ(kelmar::testing::testFileContents(privateTemporaryDirectory() + "/KelmarUpdateInstaller.log"), run.standardError);
}

TEST(FailureReportTest, AnUnwritableTemporaryFolderStillGivesTheLineAndStatus)
{
    QTemporaryDir folder;
    // TMPDIR is pointed at an ordinary file, so nothing can be created beneath it, yet the report
    // line and status must still come out.
    const QString blocked = folder.path() + "/not-a-folder";
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const ProgramRun run = runProgram(builtProgram("installer/KelmarUpdateInstaller"), {"--recover", "2", "--app", "x.app"},
                                      {"TMPDIR=" + blocked});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, InstallerWorld::expectedLine("Invalid installer arguments.", {"--recover", "2", "--app", "x.app"}));
}

TEST(FailureReportTest, RecoveryWithoutAJournalSucceedsAndWritesNothing)
{
    InstallerWorld world;
    world.installApplication();
    const QStringList before = world.snapshot();
    const ProgramRun run = world.runInstaller({"--recover", "1", "--app", world.app()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.standardError.isEmpty());
    EXPECT_EQ(world.snapshot().join("\n").toStdString(), before.join("\n").toStdString());
    // A successful run leaves no log behind.
    EXPECT_FALSE(QFileInfo::exists(privateTemporaryDirectory() + "/KelmarUpdateInstaller.log"));
}

} // namespace
