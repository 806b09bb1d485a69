// The real KelmarClipboard program on a private X display: the header's More menu opens
// the Settings sheet over the history window (on its "Add Tools" section), the arrow
// keys walk through the sections, and Escape closes it. With KELMAR_SETTINGS_SNAPSHOTS
// set to a folder, every section is also pictured there in a curated theme, the light and
// dark desktop looks and Arabic, and in each language code listed in KELMAR_SNAPSHOT_LANGUAGES
// ("de fr ja ar pt-BR"), for the translation reviewers, in the look KELMAR_SNAPSHOT_MODE names
// ("Native Light"; the curated theme without it).
#include "desktop_session.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

constexpr int sectionCount = 8;

class SettingsSheetEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is not installed";
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->failure().isEmpty()) << qPrintable(session->failure());
    }

    // Starts the program with its history window open in the given look.
    std::optional<DesktopSession::Window> open(ApplicationHome& home, const QString& mode, const QString& language)
    {
        home.storeBool(QStringLiteral("clipboard.onboarding.completed"), true);
        home.storeString(QStringLiteral("clipboard.theme.mode"), mode);
        home.storeString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Linear Midnight"));
        home.storeString(QStringLiteral("clipboard.language"), language);
        app = home.start(*session);
        if (!home.waitForLaunch(app))
            return std::nullopt;
        if (!waitUntil([&] { return session->windowOfWidth(app->processId(), DesktopSession::mainWindowWidth).has_value(); }, 15000))
            return std::nullopt;
        if (!session->waitUntilStill()) // the first paint and the appearance fade
            return std::nullopt;
        return session->windowOfWidth(app->processId(), DesktopSession::mainWindowWidth);
    }

    bool openMoreMenu(const DesktopSession::Window& window, bool rightToLeft)
    {
        return session->openMoreMenu(app->processId(), window, rightToLeft);
    }

    // The mean brightness of a strip along the window's bottom edge, which the sheet's
    // backdrop darkens.
    static double edgeBrightness(const QImage& shot, const QRect& frame)
    {
        double sum = 0;
        int count = 0;
        for (int x = frame.left() + 10; x < frame.right() - 10; x += 7)
            for (int y = frame.bottom() - 12; y < frame.bottom() - 4; ++y) {
                sum += QColor(shot.pixel(x, y)).lightnessF();
                ++count;
            }
        return count ? sum / count : 0;
    }

    void key(const DesktopSession::Window& window, const QString& keys) const { session->pressKeys(window, keys); }

    std::unique_ptr<DesktopSession> session;
    QProcess* app = nullptr;
};

TEST_F(SettingsSheetEndToEnd, TheMoreMenuOpensSettingsAndEscapeClosesIt)
{
    ApplicationHome home;
    const auto window = open(home, QStringLiteral("Native Light"), QStringLiteral("en"));
    ASSERT_TRUE(window) << "the history window did not open";
    const QString folder = QDir::tempPath();
    const double before = edgeBrightness(session->picture(folder + QStringLiteral("/kelmar-settings-e2e-before.png")), window->frame);

    ASSERT_TRUE(openMoreMenu(*window, false)) << "the More menu did not open";
    // Its first entry is "Add Tools", which opens Settings on that section.
    key(*window, QStringLiteral("Down"));
    key(*window, QStringLiteral("Return"));
    // A busy machine may take a while to draw: look until the picture shows it.
    const auto edgeBrightnessOnceDrawn = [&](const QString& name, const std::function<bool(double)>& drawn) {
        double brightness = 0;
        (void)waitUntil([&] {
            brightness = edgeBrightness(session->picture(folder + name), window->frame);
            return drawn(brightness);
        }, 15000);
        return brightness;
    };
    const double open = edgeBrightnessOnceDrawn(QStringLiteral("/kelmar-settings-e2e-open.png"),
                                                [&](double brightness) { return brightness < before * 0.85; });
    EXPECT_LT(open, before * 0.85) << "no sheet backdrop over the window";

    // The arrow keys walk the sections, each one a different picture.
    ASSERT_TRUE(session->waitUntilStill());
    const QImage addTools = session->picture(folder + QStringLiteral("/kelmar-settings-e2e-add-tools.png"));
    key(*window, QStringLiteral("Down"));
    QImage updates;
    EXPECT_TRUE(waitUntil([&] {
        updates = session->picture(folder + QStringLiteral("/kelmar-settings-e2e-updates.png"));
        return updates != addTools;
    }, 15000)) << "the next section was not shown";

    key(*window, QStringLiteral("Escape"));
    const double closed = edgeBrightnessOnceDrawn(QStringLiteral("/kelmar-settings-e2e-closed.png"),
                                                  [&](double brightness) { return brightness > before * 0.95; });
    EXPECT_GT(closed, before * 0.95) << "the sheet did not close";
    EXPECT_NE(app->state(), QProcess::NotRunning);
    EXPECT_FALSE(home.loggedAPaintingFault(app->processId()));
}

TEST_F(SettingsSheetEndToEnd, Snapshots)
{
    const QByteArray folder = qgetenv("KELMAR_SETTINGS_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_SETTINGS_SNAPSHOTS is not set";
    QDir().mkpath(QString::fromLocal8Bit(folder));
    QList<std::pair<QString, std::pair<QString, QString>>> looks = {
        {QStringLiteral("curated"), {QStringLiteral("Curated"), QStringLiteral("en")}},
        {QStringLiteral("native-light"), {QStringLiteral("Native Light"), QStringLiteral("en")}},
        {QStringLiteral("native-dark"), {QStringLiteral("Native Dark"), QStringLiteral("en")}},
        {QStringLiteral("arabic"), {QStringLiteral("Curated"), QStringLiteral("ar")}},
    };
    const QString languageMode = qEnvironmentVariableIsEmpty("KELMAR_SNAPSHOT_MODE") ? QStringLiteral("Curated")
                                                                                     : qEnvironmentVariable("KELMAR_SNAPSHOT_MODE");
    for (const QString& language : qEnvironmentVariable("KELMAR_SNAPSHOT_LANGUAGES").split(u' ', Qt::SkipEmptyParts))
        looks.append({language, {languageMode, language}});
    for (const auto& [name, look] : looks) {
        ApplicationHome home;
        const auto window = open(home, look.first, look.second);
        ASSERT_TRUE(window) << "the history window did not open";
        const bool rightToLeft = look.second == QLatin1String("ar") || look.second == QLatin1String("ar-AE")
            || look.second == QLatin1String("ur");
        ASSERT_TRUE(openMoreMenu(*window, rightToLeft)) << "the More menu did not open";
        key(*window, QStringLiteral("Down"));
        key(*window, QStringLiteral("Return"));
        key(*window, QStringLiteral("Home"));
        for (int section = 0; section < sectionCount; ++section) {
            session->screenshot(QStringLiteral("%1/e2e-%2-%3.png").arg(QString::fromLocal8Bit(folder), name).arg(section));
            key(*window, QStringLiteral("Down"));
        }
        app->terminate();
        app->waitForFinished(5000);
    }
}

} // namespace
} // namespace kelmar
