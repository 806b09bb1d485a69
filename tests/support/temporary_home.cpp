/*
 * Gives the test process a fresh temporary home folder, and a new one for each test. renew makes
 * the folder, points HOME, the XDG folders and TMPDIR into it, and swaps it in as the current
 * home. It then resets the standard user defaults and installs an in-memory keychain. The listener
 * calls renew at the start of every test.
 */
#include "support/temporary_home.h"

#include "platform/user_defaults.h"
#include "platform/keychain.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace kelmar::testing {
namespace {

// Holds the live home folder. Replacing it destroys the previous QTemporaryDir.
std::unique_ptr<QTemporaryDir>& currentHome()
{
    static std::unique_ptr<QTemporaryDir> home;
    return home;
}

void installFolders(const QString& root)
{
    // Makes each subfolder and sets its variable to the folder's full path.
    const auto make = [&](const char* name, const QString& sub) {
        const QString folder = root + "/" + sub;
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    };
    qputenv("HOME", root.toUtf8());
    make("XDG_CONFIG_HOME", ".config");
    make("XDG_DATA_HOME", ".local/share");
    make("XDG_CACHE_HOME", ".cache");
    make("XDG_STATE_HOME", ".local/state");
    make("TMPDIR", "tmp");
}

} // namespace

void TemporaryHome::isolateProcess()
{
    renew();
}

void TemporaryHome::renew()
{
    // The system temporary folder, read once before TMPDIR points into a test home.
    static const QString systemTemp = QDir::tempPath();
    auto home = std::make_unique<QTemporaryDir>(systemTemp + "/kelmar-test-home-XXXXXX");
    installFolders(home->path());
    // The new home's folders are installed before the old home is released.
    currentHome() = std::move(home);
    UserDefaults::resetStandard();
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
}

QString TemporaryHome::path()
{
    return currentHome() ? currentHome()->path() : QString();
}

// Runs before every test, so each test starts with empty folders and fresh defaults.
void TemporaryHomeListener::OnTestStart(const ::testing::TestInfo&)
{
    TemporaryHome::renew();
}

} // namespace kelmar::testing
