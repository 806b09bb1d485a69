/*
 * Implements InstallerWorld, a sandbox inside a QTemporaryDir with Applications and Downloads
 * folders. Helpers build and sign test bundles, either in place at the application path or in a
 * scratch folder that is zipped into the update archive. runInstaller then starts the built
 * installer program with the argument list the application would pass. Every start of the test
 * program is reported in the log named by KELMAR_TEST_APP_LOG, so startApplication and
 * runInstaller both point that variable at appLog. The destructor kills whatever still runs from
 * the world's folder before QTemporaryDir deletes it.
 */
#include "installer_world.h"

#include "platform/app_bundle.h"
#include "platform/detached_launch.h"
#include "platform/file_digest.h"

#include "support/wait_until.h"
#include "support/zip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace kelmar::testing {

InstallerWorld::InstallerWorld()
{
    // mkpath also creates the temporary root's missing parents, so only these two calls are
    // needed.
    QDir().mkpath(applications());
    QDir().mkpath(root() + "/Downloads");
}

InstallerWorld::~InstallerWorld()
{
    // Runs before folder_ is destroyed, so no test program launched from a bundle here is still
    // running when its folder is deleted.
    killProcessesRunningFrom(root());
}

TestBundleContents InstallerWorld::defaultInstalled()
{
    TestBundleContents contents;
    contents.realProgram = true;
    contents.nestedBundle = true;
    return contents;
}

// Differs from the installed contents only in version 1.1 and build 2, which match the --version
// and --build values of installArguments.
TestBundleContents InstallerWorld::defaultUpdate()
{
    TestBundleContents contents = defaultInstalled();
    contents.version = QStringLiteral("1.1");
    contents.build = QStringLiteral("2");
    return contents;
}

void InstallerWorld::installApplication(const TestBundleContents& contents, const TestSignerOptions& signer)
{
    makeTestBundle(app(), contents);
    signTestBundle(app(), TestSigningAuthority::shared().signer(signer));
}

pid_t InstallerWorld::startApplication()
{
    const auto bundle = AppBundle::open(app());
    if (!bundle || !bundle->executablePath())
        throw std::runtime_error("the installed application has no program");
    // The only environment it adds is the log variable, so the program reports its start in
    // appLog.
    const auto started = launchDetached(*bundle->executablePath(), {}, {{QStringLiteral("KELMAR_TEST_APP_LOG"), appLog()}});
    if (!started)
        throw std::runtime_error("the installed application did not start");
    // Ready once it has recorded its start.
    const QByteArray line = "started " + QByteArray::number(*started) + " ";
    // Polls the log until the start line appears; it throws if waitUntil gives up.
    const bool recorded = waitUntil(
        [&] {
            QFile log(appLog());
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(line);
        },
        10'000);
    if (!recorded)
        throw std::runtime_error("the installed application did not record its start");
    return *started;
}

void InstallerWorld::makeUpdateArchive(const TestBundleContents& contents, const TestSignerOptions& signer,
                                       const std::function<void(const QString& bundle)>& tamper)
{
    // The build folder is cleared before and after, so leftovers from an earlier archive never
    // enter this zip and only the archive remains.
    const QString buildFolder = root() + "/build";
    QDir(buildFolder).removeRecursively();
    const QString bundle = buildFolder + "/Kelmar Clipboard.app";
    makeTestBundle(bundle, contents);
    signTestBundle(bundle, TestSigningAuthority::shared().signer(signer));
    // The tamper step runs after signing, so its changes come after the signature was made.
    if (tamper)
        tamper(bundle);
    writeZip(archive(), entriesOfFolder(bundle));
    QDir(buildFolder).removeRecursively();
}

QString InstallerWorld::archiveDigest() const
{
    const auto digest = sha256OfFile(archive());
    // Empty when the archive cannot be digested, for example before makeUpdateArchive has run.
    return digest ? lowerHexText(*digest) : QString();
}

QStringList InstallerWorld::installArguments(pid_t parent, const QString& teamID) const
{
    // The digest is computed at call time, so the archive must already exist for --sha256 to be
    // non-empty.
    return {"--parent-pid", QString::number(parent), "--archive", archive(), "--app", app(), "--backup", backup(),
            "--bundle-id", "com.kelmar.clipboard", "--version", "1.1", "--build", "2", "--team-id", teamID,
            "--sha256", archiveDigest()};
}

ProgramRun InstallerWorld::runInstaller(const QStringList& arguments, const QStringList& environment) const
{
    QStringList variables = environment;
    variables << QStringLiteral("KELMAR_TEST_APP_LOG=") + appLog();
    // The installer program runs with a limit of 120'000, and any application it relaunches logs
    // to the same appLog.
    return runProgram(builtProgram(QStringLiteral("installer/KelmarUpdateInstaller")), arguments, variables, 120'000);
}

QStringList InstallerWorld::bundlesInApplications() const
{
    // Hidden is included so dot-named bundles such as staged candidates are listed too; the sort
    // keeps comparisons stable.
    QStringList names = QDir(applications()).entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

std::optional<QString> InstallerWorld::versionOf(const QString& bundle)
{
    const auto info = AppBundle::readInfo(bundle);
    return info ? AppBundle::infoText(*info, AppBundle::shortVersionKey) : std::nullopt;
}

QList<pid_t> InstallerWorld::applicationInstances() const
{
    // Finds instances by their program path lying under the app's Contents/MacOS folder.
    return processesRunningFrom(app() + "/Contents/MacOS");
}

QStringList InstallerWorld::snapshot() const
{
    QStringList paths;
    // Hidden and system entries are included so journals, lock files and pipes show up; the sort
    // makes two snapshots of the same tree compare equal.
    QDirIterator walk(root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        paths.append(walk.next());
    paths.sort();
    return paths;
}

// Example: expectedLine("bad", {"a", "b"}) gives: Kelmar update installer: bad; args=["a", "b"]
// with a final newline. Quotes inside arguments are not escaped.
QString InstallerWorld::expectedLine(const QString& description, const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted.append("\"" + argument + "\"");
    return "Kelmar update installer: " + description + "; args=[" + quoted.join(", ") + "]\n";
}

} // namespace kelmar::testing
