// The real KelmarClipboard program under a window manager (openbox) on a private X
// display: allowing full screen gives the history window its maximise button, and taking
// it away removes it; the window stays where it was, instead of jumping by the height of
// its title bar at every change.
#include "desktop_session.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

class WindowFrameEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        for (const char* tool : {"openbox", "xprop"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is not installed (scripts/install-deps installs it)";
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->failure().isEmpty()) << qPrintable(session->failure());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), session->display());
        windowManager.setProcessEnvironment(environment);
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager.waitForStarted(10000));
        // A window manager announces itself on the root window.
        ASSERT_TRUE(waitUntil([&] {
            return session->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        }, 10000)) << "openbox did not start";
    }

    void TearDown() override
    {
        app = nullptr;
        home.reset(); // ends the program first
        windowManager.terminate();
        if (!windowManager.waitForFinished(3000))
            windowManager.kill();
    }

    // Changes a setting of the running program the way another process does: its
    // settings file replaced as a whole.
    void storeWhileRunning(const QString& key, bool value) const
    {
        const QString path = home->path() + QStringLiteral("/.config/com.kelmar.clipboard/defaults.json");
        QFile current(path);
        ASSERT_TRUE(current.open(QIODevice::ReadOnly));
        nlohmann::json json = nlohmann::json::parse(current.readAll().toStdString(), nullptr, false);
        ASSERT_TRUE(json.is_object());
        json[key.toStdString()] = value;
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json.dump()));
        ASSERT_TRUE(file.commit());
    }

    std::optional<DesktopSession::Window> mainWindow() const
    {
        return session->windowOfWidth(app->processId(), DesktopSession::mainWindowWidth);
    }

    std::unique_ptr<DesktopSession> session;
    QProcess windowManager;
    std::unique_ptr<ApplicationHome> home = std::make_unique<ApplicationHome>();
    QProcess* app = nullptr;
};

TEST_F(WindowFrameEndToEnd, AllowingFullScreenLeavesTheWindowWhereItWas)
{
    home->storeBool(QStringLiteral("clipboard.onboarding.completed"), true);
    app = home->start(*session);
    ASSERT_TRUE(home->waitForLaunch(app)) << "the application did not launch";
    ASSERT_TRUE(waitUntil([&] { return mainWindow().has_value(); }, 15000)) << "no history window";
    ASSERT_TRUE(session->waitUntilStill());
    const DesktopSession::Window first = *mainWindow();

    // The buttons a window asks its window manager for.
    const auto decorations = [&](const QString& id) {
        return session->run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")});
    };
    QString asked = decorations(first.id);
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        storeWhileRunning(QStringLiteral("clipboard.allowFullScreen"), allowed);
        ASSERT_TRUE(waitUntil([&] {
            const auto now = mainWindow();
            return now && decorations(now->id) != asked;
        }, 10000)) << "the maximise button was not asked for or given up";
        ASSERT_TRUE(session->waitUntilStill());
        const auto now = mainWindow();
        ASSERT_TRUE(now);
        asked = decorations(now->id);
        EXPECT_EQ(now->frame, first.frame) << "the window moved";
    }
}

} // namespace
} // namespace kelmar
