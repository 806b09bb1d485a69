#pragma once

#ifndef KELMAR_TEST_BUILD
#error "These tests sign bundles with a test root, which only a test build trusts (building the tests makes one)."
#endif

#include "support/signing_fixtures.h"
#include "support/test_bundles.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace kelmar::testing {

// A small world for the installer: an Applications folder with a signed, running
// "Kelmar Clipboard.app", a Downloads folder with an update archive, and the installer
// program run as a child process the way the application starts it.
class InstallerWorld final {
public:
    InstallerWorld();
    ~InstallerWorld();

    QString root() const { return folder_.path(); }
    QString applications() const { return root() + "/Applications"; }
    QString app() const { return applications() + "/Kelmar Clipboard.app"; }
    QString backup() const { return applications() + "/Kelmar Clipboard.previous-TEST.app"; }
    QString archive() const { return root() + "/Downloads/Kelmar-Update-TEST.zip"; }
    QString appLog() const { return root() + "/app.log"; }
    QString journal() const { return applications() + "/.Kelmar Clipboard.app.kelmar-update.json"; }

    // The installed build (1.0, build 1), signed by the given signer.
    void installApplication(const TestBundleContents& contents = defaultInstalled(), const TestSignerOptions& signer = {});
    // Starts the installed application detached, as the desktop would; returns its process.
    pid_t startApplication();

    // Builds, signs and zips a new build (1.1, build 2 unless the bundle description says otherwise); the
    // tamper step runs on the signed bundle folder before it is zipped.
    void makeUpdateArchive(const TestBundleContents& contents = defaultUpdate(), const TestSignerOptions& signer = {},
                           const std::function<void(const QString& bundle)>& tamper = {});
    QString archiveDigest() const;

    // The 18 arguments the application passes.
    QStringList installArguments(pid_t parent, const QString& teamID = QStringLiteral("ABCDE12345")) const;
    ProgramRun runInstaller(const QStringList& arguments, const QStringList& environment = {}) const;

    // Names of the bundles (".app" folders) in the Applications folder.
    QStringList bundlesInApplications() const;
    // CFBundleShortVersionString of a bundle, if readable.
    static std::optional<QString> versionOf(const QString& bundle);
    // Processes running the program of the bundle at the application path.
    QList<pid_t> applicationInstances() const;
    // Every path below the world's folder (for "nothing else was written").
    QStringList snapshot() const;

    static TestBundleContents defaultInstalled();
    static TestBundleContents defaultUpdate();
    static QString expectedLine(const QString& description, const QStringList& arguments);

private:
    QTemporaryDir folder_;
};

} // namespace kelmar::testing
