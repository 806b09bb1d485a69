/*
 * Checks how parseInstallerArguments turns the installer's command line into an InstallRequest, a
 * RecoveryRequest or an invalidArguments error. The helpers build variations of one baseline
 * command line: applicationArguments gives it, with replaces or appends one option/value pair, and
 * without drops one. The accepting tests read fields back through std::get on the returned
 * variant. The parameterised suite feeds each refused shape and expects the error kind
 * invalidArguments.
 */
#include "installer/installer_arguments.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kelmar;

namespace {

// Baseline of nine option/value pairs (18 entries) in the order the application passes them; the
// sha256 value is 64 lowercase hex characters.
QStringList applicationArguments()
{
    return {"--parent-pid", "4242",
            "--archive", "/tmp/Kelmar-Update-1.zip",
            "--app", "/Applications/Kelmar Clipboard.app",
            "--backup", "/Applications/Kelmar Clipboard.previous-1.app",
            "--bundle-id", "com.kelmar.clipboard",
            "--version", "1.1",
            "--build", "2",
            "--team-id", "ABCDE12345",
            "--sha256", QString(64, u'a')};
}

// The list is taken by value, so the caller's copy is untouched; an existing option has its
// following value replaced, otherwise the pair is appended. Example: with(args, "--version",
// "2.0") rewrites entry 11 and keeps 18 entries, while with(args, "--x", "1") makes 20.
QStringList with(QStringList arguments, const QString& option, const QString& value)
{
    const qsizetype at = arguments.indexOf(option);
    if (at >= 0)
        arguments[at + 1] = value;
    else
        arguments << option << value;
    return arguments;
}

// Drops the first occurrence of option together with the value after it, so the baseline shrinks
// from 18 to 16 entries.
QStringList without(QStringList arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    arguments.remove(at, 2);
    return arguments;
}

// --parent-pid fills commandLinePid and sets parentPidGiven; without --target-pid, targetPid stays
// 0.
TEST(InstallerArgumentsTest, ReadsWhatTheApplicationPasses)
{
    const auto command = parseInstallerArguments(applicationArguments());
    ASSERT_TRUE(command);
    const auto& request = std::get<InstallRequest>(*command);
    EXPECT_EQ(request.commandLinePid, 4242);
    EXPECT_TRUE(request.parentPidGiven);
    EXPECT_EQ(request.targetPid, 0);
    EXPECT_EQ(request.appPath, "/Applications/Kelmar Clipboard.app");
    EXPECT_EQ(request.backupPath, "/Applications/Kelmar Clipboard.previous-1.app");
    EXPECT_EQ(request.teamID, "ABCDE12345");
    EXPECT_EQ(request.sha256, QString(64, u'a'));
}

// The recovery form is exactly "--recover 1 --app <path>", and a relative app path is resolved
// against the current directory.
TEST(InstallerArgumentsTest, ReadsTheRecoveryFormAndResolvesRelativePaths)
{
    const auto command = parseInstallerArguments({"--recover", "1", "--app", "Kelmar Clipboard.app"});
    ASSERT_TRUE(command);
    EXPECT_EQ(std::get<RecoveryRequest>(*command).appPath, QDir::current().absoluteFilePath("Kelmar Clipboard.app"));
}

TEST(InstallerArgumentsTest, ManagerWinsAndTargetIsOptional)
{
    // When both are given, --manager-pid 77 takes precedence over --parent-pid 4242 for
    // commandLinePid, and --target-pid is read separately.
    auto command = parseInstallerArguments(with(with(applicationArguments(), "--manager-pid", "77"), "--target-pid", "88"));
    ASSERT_TRUE(command);
    EXPECT_EQ(std::get<InstallRequest>(*command).commandLinePid, 77);
    EXPECT_EQ(std::get<InstallRequest>(*command).targetPid, 88);

    // An unparseable target pid is not a refusal; it falls back to 0, unlike an unparseable parent
    // pid (see MalformedParent).
    command = parseInstallerArguments(with(applicationArguments(), "--target-pid", "not-a-number"));
    ASSERT_TRUE(command);
    EXPECT_EQ(std::get<InstallRequest>(*command).targetPid, 0);

    // With only a manager pid, written with a leading plus sign, the request is accepted and
    // parentPidGiven reports that --parent-pid was absent.
    command = parseInstallerArguments(with(without(applicationArguments(), "--parent-pid"), "--manager-pid", "+77"));
    ASSERT_TRUE(command);
    EXPECT_FALSE(std::get<InstallRequest>(*command).parentPidGiven);

    // An option the installer does not know is ignored with its value, even one like "--x".
    command = parseInstallerArguments(with(applicationArguments(), "--future-option", "--x"));
    ASSERT_TRUE(command);
    // Values are taken unchanged, also when they begin with "--".
    command = parseInstallerArguments(with(applicationArguments(), "--version", "--1.1"));
    ASSERT_TRUE(command);
    EXPECT_EQ(std::get<InstallRequest>(*command).version, "--1.1");
}

// One refused command line; name becomes the gtest case name through the generator lambda below,
// so it must be unique and a valid identifier.
struct RefusedCase {
    const char* name;
    QStringList arguments;
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedArgumentsTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArgumentsTest, AreInvalidArguments)
{
    const auto command = parseInstallerArguments(GetParam().arguments);
    ASSERT_FALSE(command);
    EXPECT_EQ(command.error().kind, InstallerError::Case::invalidArguments);
}

// Cases that drop an option re-add "--x 1" to keep 18 entries, so they fail for the missing option
// and not for the count. The refusals cover the recovery form's order, value and key; short or odd
// counts (10, 13, 19 entries); a repeated --archive; no parent or manager pid; a parent pid that
// is malformed, space-led, 2147483648 (one past the 32-bit signed maximum), zero or negative; a
// malformed manager beside a good parent; an app without a lowercase ".app"; and a backup outside
// the app's folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArgumentsTest,
    ::testing::Values(
        RefusedCase{"None", {}},
        RefusedCase{"RecoveryInAnotherOrder", {"--app", "/A/Kelmar Clipboard.app", "--recover", "1"}},
        RefusedCase{"RecoveryWithAnotherValue", {"--recover", "2", "--app", "/A/Kelmar Clipboard.app"}},
        RefusedCase{"RecoveryWithAnotherKey", {"--recover", "1", "--bundle", "/A/Kelmar Clipboard.app"}},
        RefusedCase{"TenArguments", applicationArguments().mid(0, 10)},
        RefusedCase{"ThirteenArguments", applicationArguments().mid(0, 13)},
        RefusedCase{"OddCount", applicationArguments() << "--extra"},
        RefusedCase{"DuplicateOption", with(applicationArguments(), "--x", "1") << "--archive" << "/tmp/other.zip"},
        RefusedCase{"NoProcess", with(without(applicationArguments(), "--parent-pid"), "--x", "1")},
        RefusedCase{"MalformedParent", with(applicationArguments(), "--parent-pid", "12a")},
        RefusedCase{"ParentWithSpace", with(applicationArguments(), "--parent-pid", " 12")},
        RefusedCase{"ParentTooLarge", with(applicationArguments(), "--parent-pid", "2147483648")},
        RefusedCase{"ParentZero", with(applicationArguments(), "--parent-pid", "0")},
        RefusedCase{"ParentNegative", with(applicationArguments(), "--parent-pid", "-1")},
        RefusedCase{"MalformedManagerBesideGoodParent", with(applicationArguments(), "--manager-pid", "manager")},
        RefusedCase{"NoArchive", with(without(applicationArguments(), "--archive"), "--x", "1")},
        RefusedCase{"NoTeam", with(without(applicationArguments(), "--team-id"), "--x", "1")},
        RefusedCase{"AppWithCapitalExtension", with(applicationArguments(), "--app", "/Applications/Kelmar Clipboard.App")},
        RefusedCase{"AppWithoutExtension", with(applicationArguments(), "--app", "/Applications/Kelmar Clipboard")},
        RefusedCase{"BackupElsewhere", with(applicationArguments(), "--backup", "/tmp/Kelmar Clipboard.previous-1.app")}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

} // namespace
