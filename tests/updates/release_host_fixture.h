/*
 * A gtest fixture for release-check tests. It gives each test a temporary folder with a defaults
 * file, a fake release host, and a fixed running application and clock. SetUp writes the host's
 * setting into the defaults under the release-host key. makeStore then builds a ToolStore that
 * reads the defaults, the application and the clock through this fixture. check runs one manual
 * update check and returns the resulting status text; entry and catalogOf build the catalog the
 * host serves.
 */
#pragma once

#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/fake_release_host.h"
#include "updates/tool_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace kelmar::testing {

using nlohmann::json;

inline constexpr double now = 1'800'000'000;
inline const QString catalogPath = QStringLiteral("/modular-releases.json");

// Wraps a single entry in a JSON array, the shape catalogOf expects for its applications list.
inline json one(json entry)
{
    return json::array({std::move(entry)});
}

// A running application 1.9 (9) of com.kelmar.clipboard, its own defaults file and a
// fake release host set as the release host.
class ReleaseCheck : public ::testing::Test {
public:
    QTemporaryDir folder;
    // Members are initialised in declaration order, so folder exists before its path is used here.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    FakeReleaseHost host;
    RunningApplication running{QStringLiteral("com.kelmar.clipboard"), QStringLiteral("1.9"), QStringLiteral("9"),
                               QStringLiteral("12.9.0"), QStringLiteral("x86_64"), std::nullopt};
    double clock = now;

    void SetUp() override { defaults.setString(QStringLiteral("kelmar.updates.releaseHost"), host.hostSetting()); }

    std::unique_ptr<ToolStore> makeStore()
    {
        ToolStore::Environment environment;
        environment.defaults = &defaults;
        // Both lambdas capture this, so the store sees any later change to running or clock. The
        // fixture must outlive the store.
        environment.runningApplication = [this] { return running; };
        environment.secondsSince1970 = [this] { return clock; };
        return std::make_unique<ToolStore>(environment);
    }

    json entry() const
    {
        // The download address is built from the fake host, so a download from this entry is
        // served by that host.
        return {{"applicationID", "com.kelmar.clipboard"},
                {"version", "1.10"},
                {"build", "5"},
                {"minimumMacOSVersion", "12"},
                {"architectures", {"arm64", "x86_64"}},
                {"downloadURL", host.url(QStringLiteral("/tools/Kelmar-1.10.zip")).toString().toStdString()},
                {"fileSize", 1024},
                {"sha256", std::string(64, 'A')},
                {"distributionStatus", "published"},
                {"codeSigning", {{"teamID", "AB12CD34EF"}, {"notarized", true}}}};
    }

    static QByteArray catalogOf(const json& applications)
    {
        return QByteArray::fromStdString(json{{"schemaVersion", 1}, {"applications", applications}}.dump());
    }

    // Runs one manual check and returns the status line.
    QString check(kelmar::ToolStore& store)
    {
        awaitTask(store.checkForAppUpdate());
        return store.appUpdateMessageText();
    }
};

} // namespace kelmar::testing
