#pragma once

#include "support/signing_fixtures.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace kelmar::testing {

// What a test bundle holds.
struct TestBundleContents final {
    QString identifier = QStringLiteral("com.kelmar.clipboard");
    QString version = QStringLiteral("1.0");
    QString build = QStringLiteral("1");
    QString executableName = QStringLiteral("KelmarClipboard");
    // What the installer test app does when started (see tests/installer/test_app).
    QString behaviour = QStringLiteral("stay");
    // The program file: the installer test app when true, else a small shell script.
    bool realProgram = false;
    // A nested "Contents/Library/LoginItems/Kelmar Clipboard Watchdog.app".
    bool nestedBundle = false;
};

// Builds an application bundle folder at path (which must not exist):
// Contents/Info.json, Contents/MacOS/<program>, Contents/Resources/…
void makeTestBundle(const QString& path, const TestBundleContents& contents = {});

// Signs a bundle with the signing tool (kelmar-sign), nested bundles first.
void signTestBundle(const QString& path, const TestSigner& signer);

// A built program of this project, e.g. "installer/KelmarUpdateInstaller".
QString builtProgram(const QString& relativePath);

// A program run to its end.
struct ProgramRun final {
    int exitCode = -1;
    bool crashed = false; // ended by a signal
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program with this process's environment plus the given variables.
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QStringList& environment = {}, int timeoutMilliseconds = 60'000);

// Every running process whose program lies under a folder.
QList<pid_t> processesRunningFrom(const QString& folder);
// Kills them all (SIGKILL) and waits until they are gone.
void killProcessesRunningFrom(const QString& folder);

} // namespace kelmar::testing
