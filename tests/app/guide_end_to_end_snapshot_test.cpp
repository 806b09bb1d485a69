// The real KelmarClipboard program's first-run guide, page by page, for a person to look
// at: set KELMAR_GUIDE_SNAPSHOTS to a folder. It is pictured in each language code listed
// in KELMAR_SNAPSHOT_LANGUAGES ("de fr ja ar pt-BR"; English without it), in the look
// KELMAR_SNAPSHOT_MODE names ("Native Light" without it). The last page shows the account
// and Drive cards the program itself supplies.
#include "desktop_session.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

constexpr int guidePages = 5;

TEST(GuideEndToEndSnapshots, EveryPageInEachLanguage)
{
    const QString folder = qEnvironmentVariable("KELMAR_GUIDE_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_GUIDE_SNAPSHOTS is not set";
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is not installed";
    QStringList languages = qEnvironmentVariable("KELMAR_SNAPSHOT_LANGUAGES").split(u' ', Qt::SkipEmptyParts);
    if (languages.isEmpty())
        languages = {QStringLiteral("en")};
    const QString mode = qEnvironmentVariableIsEmpty("KELMAR_SNAPSHOT_MODE") ? QStringLiteral("Native Light")
                                                                             : qEnvironmentVariable("KELMAR_SNAPSHOT_MODE");
    for (const QString& language : languages) {
        DesktopSession session;
        ASSERT_TRUE(session.failure().isEmpty()) << qPrintable(session.failure());
        ApplicationHome home;
        home.storeBool(QStringLiteral("clipboard.onboarding.completed"), false);
        home.storeString(QStringLiteral("clipboard.theme.mode"), mode);
        home.storeString(QStringLiteral("clipboard.language"), language);
        QProcess* app = home.start(session);
        ASSERT_TRUE(home.waitForLaunch(app)) << "the application did not launch";
        ASSERT_TRUE(waitUntil([&] { return session.windowOfWidth(app->processId(), DesktopSession::mainWindowWidth).has_value(); },
                              15000))
            << "the guide did not open";
        const auto window = session.windowOfWidth(app->processId(), DesktopSession::mainWindowWidth);
        QTest::qWait(800); // the first paint and the appearance fade
        // The main button ends the footer, at the trailing bottom corner.
        const bool rightToLeft = language == QLatin1String("ar") || language == QLatin1String("ar-AE")
            || language == QLatin1String("ur");
        const QPoint next(rightToLeft ? window->frame.left() + 80 : window->frame.right() - 80, window->frame.bottom() - 34);
        QImage shown;
        for (int page = 0; page < guidePages; ++page) {
            const QString path = QStringLiteral("%1/guide-%2-%3.png").arg(folder, language).arg(page);
            if (page > 0) {
                session.click(next);
                // A busy machine may take a while to draw the next page.
                EXPECT_TRUE(waitUntil([&] { return session.picture() != shown; }, 15000)) << "page " << page;
                QTest::qWait(700); // the page turn
            }
            shown = session.picture(path);
        }
        app->terminate();
        app->waitForFinished(5000);
    }
}

} // namespace
} // namespace kelmar
