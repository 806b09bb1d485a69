/*
 * Holds the catalog and release JSON builders, the status strings and file helpers shared by the
 * tests. CompanionToolsTest fills a CompanionTools environment with folders under the temporary
 * root, a version of 1.9, system 12.0.0 and x86_64. Its team and clock stay fields a test can
 * change after makeTools(). StandaloneInstallTest adds a signed test bundle zipped into `archive`,
 * a release entry describing those bytes, and publish() serving both. makeArchive() must run
 * before release() and publish(), since they read the bytes it produced.
 */
#pragma once

// The companion-tools service against a fake release host, with its folders in a
// temporary root: the catalog and standalone-install tests share it.
#include "platform/crypto.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "support/fake_release_host.h"
#include "support/signing_fixtures.h"
#include "support/test_bundles.h"
#include "support/zip_writer.h"
#include "support/await_task.h"
#include "updates/companion_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace kelmar::testing {

using nlohmann::json;

// The service's status texts; tests compare label text with them.
inline const QString couldNotRefresh = QStringLiteral("Could not refresh the catalog. Showing the last verified copy.");
inline const QString couldNotLoad = QStringLiteral("The Kelmar Tools catalog could not be loaded. Check your connection and try again.");

// A catalog entry with every field filled in; only the id and the name vary.
inline json catalogTool(const std::string& id)
{
    return {{"id", id},          {"name", "Tool " + id},  {"description", ""},       {"category", "Utilities"},
            {"icon", "wrench"},  {"version", "1.0"},       {"minimumAppVersion", "1"}, {"minimumMacOSVersion", "12"},
            {"architectures", json::array()}, {"distribution", "core"}, {"releaseNotes", ""}};
}

// The schema defaults to 1. The Add Tools test serves schema 2 and expects couldNotLoad.
inline QByteArray catalogOf(std::vector<std::string> ids, int schema = 1)
{
    json tools = json::array();
    for (const auto& id : ids)
        tools.push_back(catalogTool(id));
    return QByteArray::fromStdString(json{{"schemaVersion", schema}, {"appMinimumVersion", "1.0"}, {"tools", tools}}.dump());
}

inline QStringList idsOf(const std::vector<CatalogTool>& tools)
{
    QStringList ids;
    for (const CatalogTool& tool : tools)
        ids.append(tool.id);
    return ids;
}

// Gives 0 when lstat fails. It does not follow links, so two results match only when the path
// names the same file object.
inline quint64 inodeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

class CompanionToolsTest : public ::testing::Test {
public:
    QTemporaryDir root;
    // Settings live in a file inside the temporary root.
    UserDefaults defaults{root.filePath(QStringLiteral("defaults.json"))};
    FakeReleaseHost host;
    QString storage = root.filePath(QStringLiteral("Support/Kelmar"));
    QString applications = root.filePath(QStringLiteral("home/Applications"));
    QString systemApplications = root.filePath(QStringLiteral("system/Applications"));
    QString temporary = root.filePath(QStringLiteral("tmp"));
    // What hostDeveloperTeamID returns. A test may change it, or set it to nullopt, after the
    // service exists.
    std::optional<QString> team = QStringLiteral("ABCDE12345");
    // How often the application's own team was asked for (its signature read).
    int teamLookups = 0;
    // Fixed seconds since 1970, read on every call through secondsSince1970.
    double clock = 1'800'000'000;

    void SetUp() override
    {
        // The host setting is written before any service is made, so the service built by
        // makeTools() reaches the fake host.
        defaults.setString(QStringLiteral("kelmar.updates.releaseHost"), host.hostSetting());
        // The temporary folder must exist, since expectNothingLeftBehind() lists it.
        ASSERT_TRUE(QDir().mkpath(temporary));
    }

    // Team and clock are read through lambdas on every call, so later changes to `team` and
    // `clock` reach a service already built.
    std::unique_ptr<CompanionTools> makeTools()
    {
        CompanionTools::Environment environment;
        environment.defaults = &defaults;
        environment.storageFolder = storage;
        environment.applicationsFolder = applications;
        environment.systemApplicationsFolder = systemApplications;
        environment.temporaryFolder = temporary;
        environment.appVersion = [] { return QStringLiteral("1.9"); };
        environment.systemVersion = [] { return QStringLiteral("12.0.0"); };
        environment.architecture = [] { return QStringLiteral("x86_64"); };
        environment.hostDeveloperTeamID = [this] {
            ++teamLookups;
            return team;
        };
        environment.secondsSince1970 = [this] { return clock; };
        return std::make_unique<CompanionTools>(environment);
    }

    QString cache() const { return storage + QStringLiteral("/tools-catalog.json"); }
    QString toolsFolder() const { return storage + QStringLiteral("/Tools"); }

    // The ASSERT returns only from this helper, so a caller goes on after a failed open.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

class StandaloneInstallTest : public CompanionToolsTest {
public:
    QString bundleFolder = root.filePath(QStringLiteral("built"));
    QString archivePath = QStringLiteral("/tools/reel-fetcher-2.1.zip");
    QByteArray archive;

    // The defaults 2.1 and 7 match the version and build that release() announces.
    void makeArchive(const QString& version = QStringLiteral("2.1"), const QString& build = QStringLiteral("7"),
                     const TestSignerOptions& signer = {})
    {
        const QString bundle = bundleFolder + QStringLiteral("/Kelmar Reel Fetcher.app");
        // Removing the old bundle lets a second call start from an empty folder.
        QDir(bundleFolder).removeRecursively();
        TestBundleContents contents;
        contents.identifier = QStringLiteral("com.kelmar.reelfetcher");
        contents.version = version;
        contents.build = build;
        contents.executableName = QStringLiteral("ReelFetcher");
        makeTestBundle(bundle, contents);
        signTestBundle(bundle, TestSigningAuthority::shared().signer(signer));
        const QString zip = root.filePath(QStringLiteral("archive.zip"));
        QFile::remove(zip);
        writeZip(zip, entriesOfFolder(bundle));
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        archive = file.readAll();
    }

    // The size and the upper-case SHA-256 are computed from `served`, so an entry built from other
    // bytes than those published fails the checks.
    json release(const QByteArray& served) const
    {
        return {{"applicationID", "com.kelmar.reelfetcher"},
                {"version", "2.1"},
                {"build", "7"},
                {"minimumMacOSVersion", "12"},
                {"architectures", {"arm64", "x86_64"}},
                {"downloadURL", host.url(archivePath).toString().toStdString()},
                {"fileSize", served.size()},
                {"sha256", lowerHexText(crypto::sha256(served)).toUpper().toStdString()},
                {"distributionStatus", "published"},
                {"codeSigning", {{"teamID", "ABCDE12345"}, {"notarized", true}}}};
    }

    // Serves a release catalog holding only this entry, together with the archive bytes at
    // archivePath.
    void publish(const json& entry, const QByteArray& served)
    {
        host.serve(QStringLiteral("/modular-releases.json"),
                   QByteArray::fromStdString(json{{"schemaVersion", 1}, {"applications", json::array({entry})}}.dump()));
        host.serve(archivePath, served);
    }

    // Waits for the install task, expects it to have ended, and returns the message it left.
    QString install(CompanionTools& tools, const QString& id = QStringLiteral("com.kelmar.reelfetcher"))
    {
        awaitTask(tools.installStandaloneApplication(id));
        EXPECT_FALSE(tools.isInstallingStandalone());
        return tools.standaloneInstallMessageText();
    }

    // Nothing of any request may stay behind: no staging folder, no downloaded archive.
    void expectNothingLeftBehind() const
    {
        // Hidden entries count too, and the names of anything left are printed on failure.
        EXPECT_TRUE(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
        // Downloaded archives named Kelmar-Update-* in the private temporary directory must all be
        // gone.
        EXPECT_TRUE(QDir(privateTemporaryDirectory()).entryList({QStringLiteral("Kelmar-Update-*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
};


} // namespace kelmar::testing
