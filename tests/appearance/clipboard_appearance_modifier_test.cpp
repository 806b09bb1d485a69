/*
 * Tests the appearance modifier and its helpers by attaching a ClipboardAppearanceModifier to real
 * widgets, changing theme settings through UserDefaults, and then checking grabbed pixels,
 * palettes, the published environment values and the shared system appearance observer. When a
 * fake desktop portal is present, each fixture test starts from it with animations on and a fixed
 * colour scheme, so the results do not depend on the machine's own desktop. Most assertions follow
 * a settings write without waiting, so those writes are expected to restyle at once. The
 * exceptions are fades and queued portal refreshes, which the tests wait for explicitly. Renders
 * can be kept on disk for a person to inspect.
 */
#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_card_style.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_copy_pill.h"
#include "appearance/clipboard_monitoring_dot.h"
#include "appearance/clipboard_native_palette.h"
#include "appearance/clipboard_notification_center.h"
#include "appearance/clipboard_system_appearance_observer.h"
#include "appearance/clipboard_type_badge.h"
#include "appearance/clipboard_window_appearance.h"
#include "platform/desktop_appearance.h"
#include "platform/user_defaults.h"

#include "desktop_portal_environment.h"
#include "support/dominant_color.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kelmar {
namespace {

// The colour of one layer painted over another at an opacity.
QColor over(const QColor& top, double opacity, const QColor& bottom)
{
    // Each channel is blended separately and rounded to the nearest integer. For example, a red of
    // 255 over 0 at opacity 0.93 gives lround(237.15) = 237.
    const auto mix = [opacity](int a, int b) { return static_cast<int>(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// Only red, green and blue are compared, each within the tolerance, and alpha is ignored. With the
// default of 2, an expected 237 matches a grabbed 239 but not 240.
bool near(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The grab is taken at the widget's device pixel ratio, so the logical point is scaled before
// reading. At ratio 2, QPoint(470, 290) reads the image at (940, 580).
QColor pixel(QWidget& widget, QPoint point)
{
    const QImage shot = widget.grab().toImage();
    return shot.pixelColor(point * shot.devicePixelRatio());
}

// Saves a render for a person to look at when KELMAR_RENDER_DIR names a folder.
void keepRender(QWidget& widget, const QString& name)
{
    // An unset or empty variable saves nothing. The file path is the folder, a slash, the name and
    // ".png", and the folder itself is not created here.
    const QByteArray folder = qgetenv("KELMAR_RENDER_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A small window with the shared components on it, like a history row.
class SampleWindow final : public QWidget {
public:
    // The 24-pixel side and bottom margins on a 480 by 300 window end the content at (456, 276).
    // That leaves points such as (470, 290) on bare backdrop, and the first test relies on this.
    SampleWindow()
    {
        resize(480, 300);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 48, 24, 24);
        title = new QLabel(QStringLiteral("Clipboard History"), this);
        column->addWidget(title);
        card = new ClipboardCardStyle(this);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(new QLabel(QStringLiteral("git status --short"), card));
        row->addStretch();
        row->addWidget(new ClipboardTypeBadge(QStringLiteral("Code"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
                                              QColor(0x5D, 0x8B, 0xFF), card));
        row->addWidget(new ClipboardTypeBadge(QStringLiteral("Pinned"), QStringLiteral("pin.fill"), QColor(255, 214, 10), card));
        row->addWidget(new ClipboardCopyPill(false, card));
        column->addWidget(card);
        auto* status = new QHBoxLayout;
        status->addWidget(new ClipboardMonitoringDot(true, this));
        status->addWidget(new QLabel(QStringLiteral("Monitoring"), this));
        status->addStretch();
        status->addWidget(new ClipboardCopyPill(true, this));
        column->addLayout(status);
        column->addStretch();
    }
    // These are kept so tests can read the label's inherited palette and the card's environment
    // values after the modifier has run.
    QLabel* title = nullptr;
    ClipboardCardStyle* card = nullptr;
};

class AppearanceModifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a fake portal, the tests see whatever the session's desktop reports, and tests
        // that need control over it skip themselves.
        if (testing::fakeDesktopPortal()) {
            ASSERT_TRUE(testing::setDesktopAnimations(true));
            ASSERT_TRUE(testing::setDesktopColorScheme(2));
        }
    }
    // The store is reached through standard() rather than made per test. For that reason each test
    // writes the mode it depends on before building any widgets.
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(AppearanceModifier, PaintsTheCuratedBackdropAndPublishesTheThemeColours)
{
    defaults.setString("clipboard.theme.mode", "Curated");
    defaults.setString("clipboard.theme.curated", "Cobalt Pulse");
    SampleWindow window;
    // The modifier is a child of the window, so it is destroyed with it. It is created before
    // show() so that the first paint is already themed.
    auto* modifier = new ClipboardAppearanceModifier(&window);
    window.show();
    QCoreApplication::processEvents();
    keepRender(window, QStringLiteral("themed-window-cobalt-pulse"));

    // This is the theme the stored name "Cobalt Pulse" is expected to resolve to.
    const ClipboardAppTheme theme = ClipboardAppTheme::cobalt;
    // Far from both glows: the theme's base at 0.93 over the dark material.
    const QColor backdrop = over(theme.base(), 0.93, ClipboardNativePalette::dark().surface);
    // On failure, the streamed name shows the colour actually grabbed.
    EXPECT_TRUE(near(pixel(window, QPoint(470, 290)), backdrop)) << pixel(window, QPoint(470, 290)).name().toStdString();
    // In the top-leading corner the accent glows through.
    const QColor corner = pixel(window, QPoint(2, 2));
    // A wider tolerance of 6 makes the corner differ clearly from the plain backdrop, and a higher
    // blue confirms the accent glow rather than noise.
    EXPECT_FALSE(near(corner, backdrop, 6));
    EXPECT_GT(corner.blue(), backdrop.blue());

    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(0xF5, 0xF7, 0xFA));
    EXPECT_EQ(window.title->palette().color(QPalette::WindowText), QColor(0xF5, 0xF7, 0xFA));
    EXPECT_EQ(window.palette().color(QPalette::Highlight), theme.accent());
    // A curated dark theme forces the window's scheme instead of leaving it to the desktop.
    EXPECT_EQ(ClipboardWindowAppearance::forcedScheme(&window), ColorScheme::dark);
    EXPECT_EQ(modifier->contentScheme(), ColorScheme::dark);

    // The widgets inside find the published colours.
    const auto values = ClipboardAppearanceEnvironment::valuesFor(window.card);
    // The card fill is the theme's card colour at 0.65 alpha, the same opacity the resolver test
    // expects.
    QColor card = theme.card();
    card.setAlphaF(0.65f);
    EXPECT_EQ(values.cardColor, card);
    EXPECT_EQ(values.sheen, theme.sheen());
    EXPECT_EQ(values.surfaceColor, std::nullopt);
    EXPECT_EQ(ClipboardCardStyle::colorsFor(window.card).fill, card);
}

TEST_F(AppearanceModifier, FollowsEveryThemeSettingAtOnce)
{
    defaults.setString("clipboard.theme.mode", "Native Light");
    QWidget window;
    window.resize(200, 120);
    auto* modifier = new ClipboardAppearanceModifier(&window);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(near(pixel(window, QPoint(100, 60)), QColor(0xF5, 0xF5, 0xF7)));

    // The spy is attached after the first paint, so only later changes count. Three writes may
    // emit once or several times, hence at least one.
    QSignalSpy changed(modifier->environment(), &ClipboardAppearanceEnvironment::changed);
    defaults.setString("clipboard.theme.mode", "Custom");
    defaults.setString("clipboard.theme.background", "FFFFFF");
    defaults.setString("clipboard.theme.cards", "EEEEEE");
    EXPECT_GE(changed.count(), 1);
    // A white custom background resolves to a light window scheme, and the pixel check shows it
    // painted without any event processing.
    EXPECT_EQ(modifier->appearance().windowScheme, ColorScheme::light);
    EXPECT_TRUE(near(pixel(window, QPoint(100, 60)), QColor(Qt::white)));
    EXPECT_EQ(ClipboardAppearanceEnvironment::valuesFor(&window).cardColor, QColor(0xEE, 0xEE, 0xEE));

    // With the app switch off, the background becomes fully clear and cards fall back to having no
    // colour of their own.
    defaults.setBool("clipboard.theme.app", false);
    EXPECT_EQ(modifier->appearance().background.alpha(), 0);
    EXPECT_EQ(ClipboardAppearanceEnvironment::valuesFor(&window).cardColor, std::nullopt);
}

TEST_F(AppearanceModifier, ThemeChangesFadeUnlessMotionIsReduced)
{
    defaults.setString("clipboard.theme.mode", "Curated");
    QWidget window;
    window.resize(600, 400);
    auto* modifier = new ClipboardAppearanceModifier(&window);
    window.show();
    QCoreApplication::processEvents();

    defaults.setString("clipboard.theme.curated", "Amber Gold");
    // A visible window fades between curated themes rather than switching.
    EXPECT_TRUE(modifier->isAnimating());
    // qWaitFor keeps processing events for up to 3000 ms while polling, so the fade's timer can
    // run to its end.
    EXPECT_TRUE(QTest::qWaitFor([modifier] { return !modifier->isAnimating(); }, 3000));

    // A surface nobody sees (a tray panel kept closed) takes a new theme at once.
    window.hide();
    // The window is hidden, so this theme change applies immediately with no fade.
    defaults.setString("clipboard.theme.curated", "Crimson Rose");
    EXPECT_FALSE(modifier->isAnimating());
    EXPECT_EQ(modifier->inputs().settings.themeName, QStringLiteral("Crimson Rose"));
    window.show();
    QCoreApplication::processEvents();

    // Turning animations off through the portal is what sets reduceMotion. Without a portal the
    // test skips here, keeping the expectations already checked.
    if (!testing::setDesktopAnimations(false))
        GTEST_SKIP() << "No desktop portal to turn animations off.";
    defaults.setString("clipboard.theme.curated", "Sakura Dusk");
    EXPECT_FALSE(modifier->isAnimating());
    EXPECT_TRUE(modifier->inputs().reduceMotion);
    // With reduced motion the new theme is painted straight away, so the pixel is read without
    // waiting.
    const QColor backdrop =
        over(ClipboardAppTheme(ClipboardAppTheme::sakura).base(), 0.93, ClipboardNativePalette::dark().surface);
    // Beyond the reach of both glows.
    EXPECT_TRUE(near(pixel(window, QPoint(590, 390)), backdrop));
}

TEST_F(AppearanceModifier, NativeSystemFollowsTheDesktopThroughThePortal)
{
    if (!testing::fakeDesktopPortal())
        GTEST_SKIP() << "No session bus for a fake desktop portal.";
    defaults.setString("clipboard.theme.mode", "Curated");
    QWidget window;
    window.resize(240, 160);
    auto* modifier = new ClipboardAppearanceModifier(&window);
    window.show();
    QCoreApplication::processEvents();
    auto& observer = ClipboardSystemAppearanceObserver::shared();

    // The main window redraws on every posted change, as its root view does.
    QSignalSpy posted(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardSystemAppearanceChanged);
    // This counter stands in for a main window's redraw revision: each post bumps it and hands it
    // to the modifier. The modifier as the connection's context disconnects the lambda when the
    // modifier is destroyed.
    int revision = 0;
    QObject::connect(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardSystemAppearanceChanged,
                     modifier, [&revision, modifier] { modifier->setSystemAppearanceRevision(++revision); });

    // Entering Native System is expected to make the observer post a change with itself as the
    // argument.
    defaults.setString("clipboard.theme.mode", "Native System");
    ASSERT_TRUE(QTest::qWaitFor([&posted] { return posted.count() >= 1; }, 3000));
    EXPECT_EQ(posted.last().at(0).value<QObject*>(), &observer);
    EXPECT_TRUE(observer.windows().contains(&window));
    // No forced scheme means the window follows the desktop's scheme rather than one the theme
    // imposes.
    EXPECT_EQ(ClipboardWindowAppearance::forcedScheme(&window), std::nullopt);
    EXPECT_EQ(observer.resolvedScheme(), ColorScheme::light);
    EXPECT_TRUE(near(pixel(window, QPoint(120, 80)), QColor(0xF5, 0xF5, 0xF7)));

    posted.clear();
    // This changes the fake portal's scheme. The wait needs both a post and a dark resolution
    // within 5000 ms.
    testing::fakeDesktopPortal()->setColorScheme(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.count() >= 1 && observer.resolvedScheme() == ColorScheme::dark; }, 5000));
    // This lets the repaint queued by the change run before the palette and pixels are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x1C, 0x1C, 0x1C));
    EXPECT_EQ(modifier->appearance().background, QColor(0x1C, 0x1C, 0x1C));
    EXPECT_TRUE(near(pixel(window, QPoint(120, 80)), QColor(0x1C, 0x1C, 0x1C)));
    EXPECT_EQ(ClipboardAppearanceEnvironment::valuesFor(&window).cardColor, QColor(0x2C, 0x2C, 0x2C));
    keepRender(window, QStringLiteral("native-system-dark"));

    // With a fixed native look a desktop switch changes nothing here.
    defaults.setString("clipboard.theme.mode", "Native Dark");
    // Events from the mode switch are processed before the spy is cleared, so only posts caused by
    // the desktop switch below are counted.
    QCoreApplication::processEvents();
    posted.clear();
    ASSERT_TRUE(testing::setDesktopColorScheme(2));
    ASSERT_TRUE(testing::waitForPostedEvents()); // the refresh the change queued has had its turn
    // A fixed native mode posts nothing on a desktop change and keeps the dark resolution it
    // already had.
    EXPECT_EQ(posted.count(), 0);
    EXPECT_EQ(observer.resolvedScheme(), ColorScheme::dark);
    EXPECT_TRUE(near(pixel(window, QPoint(120, 80)), QColor(0x1C, 0x1C, 0x1C)));
}

// The strongest ink in an area against the colour most of it shows: a text's own colour
// where its strokes are solid, as a reader sees it on its background.
double inkContrast(const QImage& shot, const QRect& area)
{
    // The colour covering most of the area is taken as the background the text sits on.
    const QColor ground = testing::dominantColor(shot, area);
    // Starting at 1 means an area with no pixel differing from the ground reports 1. Both loops
    // include the rectangle's bottom and right edges.
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, ClipboardContrast::ratio(shot.pixelColor(x, y), ground));
    return strongest;
}

// A control that cannot be used must not read like one that can, in every look: its
// text clearly fainter than the same control's enabled text, yet still there.
TEST_F(AppearanceModifier, DisabledControlsLookDisabledInEveryLook)
{
    QList<std::pair<QString, QString>> looks; // mode, curated theme
    for (const ClipboardAppTheme& theme : ClipboardAppTheme::allCases())
        looks.append({QStringLiteral("Curated"), theme.rawValue()});
    // Non-curated looks carry an empty theme name, so the stored curated theme is left as it was.
    for (const char* mode : {"Native Light", "Native Dark", "Custom", "Black & Green"})
        looks.append({QString::fromLatin1(mode), QString()});
    for (const auto& [mode, theme] : looks) {
        SCOPED_TRACE((mode + QLatin1Char(' ') + theme).toStdString());
        defaults.setString("clipboard.theme.mode", mode);
        if (!theme.isEmpty())
            defaults.setString("clipboard.theme.curated", theme);
        QWidget window;
        window.resize(420, 120);
        auto* row = new QHBoxLayout(&window);
        auto* enabled = new QPushButton(QStringLiteral("Reset to Default"), &window);
        auto* disabled = new QPushButton(QStringLiteral("Reset to Default"), &window);
        disabled->setEnabled(false);
        row->addWidget(enabled);
        row->addWidget(disabled);
        auto* modifier = new ClipboardAppearanceModifier(&window);
        window.show();
        QCoreApplication::processEvents();
        // Any fade started by the settings writes must finish before the grab, or the colours
        // would be in between.
        ASSERT_TRUE(QTest::qWaitFor([modifier] { return !modifier->isAnimating(); }, 3000));
        const QImage shot = window.grab().toImage();
        const double ratio = shot.devicePixelRatio();
        // The rectangle is the button's geometry in device pixels, inset 4 pixels on every side to
        // skip the frame. For example, a 100 by 30 button at ratio 1 gives a 92 by 22 area.
        const auto area = [ratio](const QWidget* button) {
            return QRect(button->geometry().topLeft() * ratio, button->size() * ratio).adjusted(4, 4, -4, -4);
        };
        const double usable = inkContrast(shot, area(enabled));
        const double unusable = inkContrast(shot, area(disabled));
        EXPECT_GE(usable, ClipboardContrast::forText);
        // For example, an enabled contrast of 8 allows the disabled text at most 5, while the next
        // check requires at least 1.5.
        EXPECT_LE(unusable, usable / 1.6) << "the disabled button reads like the enabled one";
        EXPECT_GE(unusable, 1.5) << "the disabled button's title is gone";
        keepRender(window, QStringLiteral("disabled-controls-") + mode + QLatin1Char('-') + theme);
    }
}

TEST(SystemAppearanceObserver, StartsOnceAndRefreshesOnlyInTheNativeSystemMode)
{
    QSignalSpy posted(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardSystemAppearanceChanged);
    // This is a fresh observer rather than the shared one, so its start and post counts begin from
    // nothing.
    ClipboardSystemAppearanceObserver observer(DesktopAppearance::shared());
    EXPECT_EQ(observer.resolvedScheme(), ColorScheme::light);
    // Starting twice is expected to queue only one initial refresh.
    observer.start();
    observer.start();
    ASSERT_TRUE(testing::waitForPostedEvents()); // every refresh the starts queued has run
    // No stored mode counts as "Native System": the initial report refreshes once.
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.first().at(0).value<QObject*>(), &observer);

    posted.clear();
    UserDefaults::standard().setString("clipboard.theme.mode", "Curated");
    // With a non-system mode stored, the refresh returns without posting.
    observer.refreshIfUsingSystemAppearance();
    EXPECT_EQ(posted.count(), 0);

    UserDefaults::standard().setString("clipboard.theme.mode", "Native System");
    auto* window = new QWidget;
    observer.addWindow(window);
    // Adding the same window twice keeps only one entry.
    observer.addWindow(window);
    EXPECT_EQ(observer.windows().size(), 1);
    observer.refreshIfUsingSystemAppearance();
    EXPECT_EQ(posted.count(), 1);
    // The refresh fills the window's background with the native system palette for the scheme the
    // observer resolved.
    EXPECT_TRUE(window->autoFillBackground());
    EXPECT_EQ(window->palette().color(QPalette::Window),
              ClipboardNativePalette::resolve(ClipboardNativeAppearance::system, observer.resolvedScheme()).background);
    // Destroying the window removes it from the observer's list with no explicit call.
    delete window;
    EXPECT_TRUE(observer.windows().isEmpty());
}

TEST(NotificationCenter, PostsTheFourNotificationsByName)
{
    auto& center = ClipboardNotificationCenter::shared();
    QSignalSpy settings(&center, &ClipboardNotificationCenter::clipboardShowSettings);
    QSignalSpy account(&center, &ClipboardNotificationCenter::clipboardShowAccount);
    QSignalSpy dock(&center, &ClipboardNotificationCenter::clipboardDockPreferenceChanged);
    QSignalSpy appearance(&center, &ClipboardNotificationCenter::clipboardSystemAppearanceChanged);
    // Only the four known names return true, and any other name returns false. The appearance
    // notification forwards the object passed with it as its first argument.
    EXPECT_TRUE(center.post("KelmarClipboardShowSettings"));
    EXPECT_TRUE(center.post("KelmarClipboardShowAccount"));
    EXPECT_TRUE(center.post("KelmarClipboardDockPreferenceChanged"));
    EXPECT_TRUE(center.post("KelmarClipboardSystemAppearanceChanged", &center));
    EXPECT_FALSE(center.post("KelmarClipboardSomethingElse"));
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(account.count(), 1);
    EXPECT_EQ(dock.count(), 1);
    ASSERT_EQ(appearance.count(), 1);
    EXPECT_EQ(appearance.first().at(0).value<QObject*>(), &center);
}

TEST(AmbientGlow, RadiiHaveLowerBoundsAndDrawsOnlyOutsideNativeLooks)
{
    // Both radii have floors: a width of 300 gives {280, 220} and 1000 gives {700, 450}.
    EXPECT_EQ(ClipboardAmbientGlow::radii(300), (ClipboardAmbientGlow::Radii{280, 220}));
    EXPECT_EQ(ClipboardAmbientGlow::radii(1000), (ClipboardAmbientGlow::Radii{700, 450}));
    // The older names "Light" and "Dark" count as native, while "System" counts alongside Curated.
    for (const char* mode : {"Native System", "Native Light", "Native Dark", "Light", "Dark"})
        EXPECT_FALSE(ClipboardAmbientGlow::drawsFor(mode)) << mode;
    for (const char* mode : {"Curated", "System", "Custom"})
        EXPECT_TRUE(ClipboardAmbientGlow::drawsFor(mode)) << mode;
}

TEST(AmbientGlow, AsAWidgetItPaintsNothingInANativeMode)
{
    ClipboardAmbientGlow glow{QColor(Qt::red), QColor(Qt::blue)};
    glow.resize(300, 200);
    QImage shot = glow.grab().toImage();
    // The first grab expects nothing at (1, 1) under the mode currently stored. After Curated is
    // stored, the same widget paints there with no other call, its first colour, red, outweighing
    // blue in that corner.
    EXPECT_EQ(shot.pixelColor(1, 1).alpha(), 0);
    UserDefaults::standard().setString("clipboard.theme.mode", "Curated");
    shot = glow.grab().toImage();
    EXPECT_GT(shot.pixelColor(1, 1).alpha(), 0);
    EXPECT_GT(shot.pixelColor(1, 1).red(), shot.pixelColor(1, 1).blue());
}

} // namespace
} // namespace kelmar
