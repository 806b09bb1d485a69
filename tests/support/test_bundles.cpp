/*
 * Builds fake application bundles on disk and runs or cleans up programs for installer tests. A
 * bundle holds a JSON info file, a program that is either a copied test app or a one-line shell
 * script, a behaviour file and a strings file. It may also hold a nested watchdog bundle. Signing
 * runs the project's built signing tool over the bundle. runProgram starts a program with extra
 * variables and collects its result. The last two functions find processes by executable path and
 * kill them.
 */
#include "support/test_bundles.h"

#include "platform/process_handle.h"
#include "platform/running_processes.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <stdexcept>

namespace kelmar::testing {
namespace {

// Makes any missing parent folders. Permissions are set after close, so a read-only mode cannot
// block the write.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write a test bundle file");
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

// readable is mode 0644 and executable is 0755.
constexpr QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions executable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

QByteArray infoJson(const QString& identifier, const QString& version, const QString& build, const QString& executableName)
{
    // The multi-argument arg fills %1 to %4 in a single pass, so a value containing "%2" is left
    // as it is.
    return QStringLiteral("{\"CFBundleIdentifier\": \"%1\", \"CFBundleShortVersionString\": \"%2\", "
                          "\"CFBundleVersion\": \"%3\", \"CFBundleExecutable\": \"%4\", \"CFBundleName\": \"Kelmar Clipboard\"}\n")
        .arg(identifier, version, build, executableName)
        .toUtf8();
}

void makeBundleFiles(const QString& path, const TestBundleContents& contents)
{
    writeFile(path + "/Contents/Info.json", infoJson(contents.identifier, contents.version, contents.build, contents.executableName), readable);
    QByteArray program;
    if (contents.realProgram) {
        // A missing build throws here rather than producing a bundle without a real program.
        QFile app(builtProgram(QStringLiteral("installer/kelmar_installer_test_app")));
        if (!app.open(QIODevice::ReadOnly))
            throw std::runtime_error("the installer test app is not built");
        program = app.readAll();
    } else {
        program = "#!/bin/sh\nexit 0\n";
    }
    writeFile(path + "/Contents/MacOS/" + contents.executableName, program, executable);
    writeFile(path + "/Contents/Resources/test-app-behaviour", contents.behaviour.toUtf8() + "\n", readable);
    writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings", "\"Quit\" = \"Quit\";\n", readable);
    // The link is relative, so Base.lproj still resolves if the bundle is moved. The result of the
    // call is ignored.
    QFile::link(QStringLiteral("en.lproj"), path + "/Contents/Resources/Base.lproj");
}

} // namespace

void makeTestBundle(const QString& path, const TestBundleContents& contents)
{
    if (QFileInfo::exists(path))
        throw std::runtime_error("a test bundle path is taken");
    makeBundleFiles(path, contents);
    // The nested bundle shares the outer bundle's version and build, and it gets the default
    // behaviour and the shell-script program.
    if (contents.nestedBundle) {
        TestBundleContents nested;
        nested.identifier = QStringLiteral("com.kelmar.clipboard.watchdog");
        nested.version = contents.version;
        nested.build = contents.build;
        nested.executableName = QStringLiteral("KelmarClipboardWatchdog");
        makeBundleFiles(path + "/Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app", nested);
    }
}

void signTestBundle(const QString& path, const TestSigner& signer)
{
    // The tool's exit code decides success, and its standard error goes into the exception
    // message.
    const ProgramRun run = runProgram(builtProgram(QStringLiteral("tools/kelmar-sign/kelmar-sign")),
                                      {QStringLiteral("sign"), QStringLiteral("--key"), signer.keyPath, QStringLiteral("--certificates"),
                                       signer.certificatesPath, QStringLiteral("--deep"), path});
    if (run.exitCode != 0)
        throw std::runtime_error("signing a test bundle failed: " + run.standardError.toStdString());
}

QString builtProgram(const QString& relativePath)
{
    return QStringLiteral(KELMAR_BINARY_DIR) + "/" + relativePath;
}

// Each environment entry is split at its first '='. For example, "A=b=c" sets A to "b=c", and
// later entries override inherited ones.
ProgramRun runProgram(const QString& program, const QStringList& arguments, const QStringList& environment,
                      int timeoutMilliseconds)
{
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environment) {
        const qsizetype equals = variable.indexOf(u'=');
        variables.insert(variable.left(equals), variable.mid(equals + 1));
    }
    process.setProcessEnvironment(variables);
    process.start(program, arguments);
    ProgramRun run;
    // If the program does not start within 10 seconds, the result keeps its defaults: exit code
    // -1, not crashed, empty output.
    if (!process.waitForStarted(10'000))
        return run;
    // Closing stdin lets a program that reads its input see end-of-file instead of waiting.
    process.closeWriteChannel();
    // After the timeout the process is killed. QProcess reports a killed process as a crash, so
    // the result shows crashed with exit code -1.
    if (!process.waitForFinished(timeoutMilliseconds)) {
        process.kill();
        process.waitForFinished();
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.crashed ? -1 : process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

QList<pid_t> processesRunningFrom(const QString& folder)
{
    // The trailing slash stops a folder "/a/b" from matching a program under "/a/bc".
    const QString prefix = QDir(folder).canonicalPath() + "/";
    QList<pid_t> found;
    for (const RunningProcess& process : runningProcesses()) {
        if (process.executablePath.startsWith(prefix))
            found.append(process.pid);
    }
    return found;
}

void killProcessesRunningFrom(const QString& folder)
{
    // A process that can no longer be opened is skipped. Each process is then waited on for up to
    // 10 seconds.
    for (const pid_t pid : processesRunningFrom(folder)) {
        auto handle = ProcessHandle::open(pid);
        if (!handle)
            continue;
        (void)handle->sendSignal(SIGKILL);
        waitUntil([&] { return !handle->isRunning(); }, 10'000);
    }
}

} // namespace kelmar::testing
