// A change of Settings section moves on the section spring: the sidebar's highlight fades
// from the row left to the row chosen and the detail column cross-fades; at rest nothing
// runs, and with reduced motion both change at once.
#include "settings/clipboard_settings_sheet.h"
#include "settings/clipboard_settings_view.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_crossfade.h"
#include "appearance/clipboard_motion_census.h"
#include "appearance/clipboard_presence_effect.h"
#include "appearance/clipboard_spring.h"
#include "appearance/clipboard_transitions.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_settings_presentation.h"
#include "settings/clipboard_support_link.h"
#include "settings/clipboard_theme_pills.h"

#include "settings_look.h"

#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <QEnterEvent>
#include <QListWidget>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

// Each test opens its own sheet on its own model through open(), and then checks motion through
// the sheet's ClipboardSettingsView.
class SettingsMotionTest : public ::testing::Test {
protected:
    // Sets reduceMotion on the sheet's appearance environment before the sheet is shown, so the
    // first showing already follows it. It then waits until the sheet settles, so each test starts
    // with nothing moving.
    void open(bool reduceMotion)
    {
        model = std::make_unique<ClipboardModel>();
        sheet = std::make_unique<ClipboardSettingsSheet>(
            *model, QStringLiteral("General"), [](const QString&) {}, [] {});
        ClipboardAppearanceEnvironment* environment = ClipboardAppearanceModifier::of(sheet.get())->environment();
        ClipboardAppearanceEnvironment::Values values = environment->values();
        values.reduceMotion = reduceMotion;
        environment->setValues(values);
        sheet->show();
        ASSERT_TRUE(testing::waitUntilSettled(*sheet));
    }
    ClipboardSettingsView& view() const { return *sheet->content(); }
    // Selects a section the way a click on the sidebar would, by the row at that section's index
    // in ClipboardSettingsPresentation::sections().
    void choose(const QString& section) const
    {
        view().sidebar()->setCurrentRow(static_cast<int>(ClipboardSettingsPresentation::sections().indexOf(section)));
    }
    // The scroll area holding the detail column is found by its object name; the crossfade checks
    // look for an overlay on it.
    QWidget* detailArea() const { return view().findChild<QScrollArea*>(QStringLiteral("clipboard-settings-detail")); }
    // True when ClipboardMotionCensus lists no running motion anywhere under the sheet.
    bool nothingRuns() const { return ClipboardMotionCensus::runningUnder(sheet.get()).isEmpty(); }

    std::unique_ptr<ClipboardModel> model;
    std::unique_ptr<ClipboardSettingsSheet> sheet;
};

TEST_F(SettingsMotionTest, ASectionChangeMovesOnItsSpringAndComesToRest)
{
    // The section spring's parameters are checked exactly, so any change to them must be made here
    // too.
    EXPECT_EQ(ClipboardSettingsView::sectionSpring().springOrNone(), std::optional(ClipboardSpring{0.3, 0.85}));
    open(false);
    // From the keyboard, as from the pointer.
    view().sidebar()->setFocus();
    // End jumps to the last sidebar row, and the next line shows that row is About.
    QTest::keyClick(view().sidebar(), Qt::Key_End);
    EXPECT_EQ(view().section(), QStringLiteral("About"));
    EXPECT_TRUE(view().highlightMotion().isMoving()) << "the highlight fades over";
    EXPECT_EQ(view().highlightMotion().movingItems().size(), 2) << "from the row left to the row chosen";
    EXPECT_NE(ClipboardCrossfade::over(detailArea()), nullptr) << "the old section fades out";
    const ClipboardPresenceEffect* coming = ClipboardPresenceEffect::on(view().content());
    ASSERT_NE(coming, nullptr) << "the new one fades in";
    // Presence below 1 means the new section is still partway through its fade-in right after the
    // change.
    EXPECT_LT(coming->presence(), 1);

    ASSERT_TRUE(testing::waitUntilSettled(*sheet));
    EXPECT_FALSE(view().highlightMotion().isMoving());
    EXPECT_EQ(ClipboardCrossfade::over(detailArea()), nullptr);
    // At rest, the fade effect is gone from the content widget as well as the crossfade from the
    // detail area.
    EXPECT_EQ(view().content()->graphicsEffect(), nullptr);
    EXPECT_TRUE(nothingRuns());
}

TEST_F(SettingsMotionTest, ReducedMotionChangesTheSectionAtOnce)
{
    open(true);
    // With reduced motion, the checks that follow run straight after the change, with no waiting.
    choose(QStringLiteral("Customize"));
    EXPECT_EQ(view().section(), QStringLiteral("Customize"));
    EXPECT_FALSE(view().highlightMotion().isMoving());
    EXPECT_EQ(ClipboardCrossfade::over(detailArea()), nullptr);
    EXPECT_EQ(view().content()->graphicsEffect(), nullptr);
    EXPECT_TRUE(nothingRuns());
}

// Put away halfway, the sheet ends its moves: nothing runs for a sheet nobody sees.
TEST_F(SettingsMotionTest, HidingTheSheetEndsTheMove)
{
    open(false);
    choose(QStringLiteral("About"));
    ASSERT_TRUE(view().highlightMotion().isMoving());
    // Hiding happens while the highlight is still moving; the checks after it pass only if hiding
    // stops every motion at that moment.
    sheet->hide();
    EXPECT_FALSE(view().highlightMotion().isMoving());
    EXPECT_EQ(ClipboardCrossfade::over(detailArea()), nullptr);
    EXPECT_TRUE(nothingRuns());
}

// A curated pill clicked moves its mark (and the one it takes it from) on the curated
// spring; the same theme stored from elsewhere, or chosen with reduced motion, marks at once.
TEST(CuratedPillMotion, AChosenPillMovesItsMarkOnItsSpring)
{
    // The curated pill spring is pinned exactly, like the section spring.
    EXPECT_EQ(ClipboardThemePills::curatedSpring().springOrNone(), std::optional(ClipboardSpring{0.35, 0.86}));
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Curated"));
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Crimson Rose"));
    // The environment is made a child of the same window as the pills. Changing its values below
    // is what puts the pills into reduced motion.
    QWidget window;
    auto* environment = new ClipboardAppearanceEnvironment(&window);
    auto* pills = new ClipboardThemePills(&window);
    window.resize(600, 700);
    pills->resize(600, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Finds a curated pill by its "theme" property, and returns null when no pill has that theme.
    const auto named = [pills](const QString& name) -> ClipboardPill* {
        for (ClipboardPill* pill : pills->curatedPills())
            if (pill->property("theme").toString() == name)
                return pill;
        return nullptr;
    };
    ClipboardPill* before = named(QStringLiteral("Crimson Rose"));
    ClipboardPill* chosen = named(QStringLiteral("Amber Gold"));
    ASSERT_TRUE(before && chosen);
    // The stored curated theme is Crimson Rose, so its pill starts fully marked.
    ASSERT_EQ(before->selection(), 1.0);

    chosen->click();
    EXPECT_TRUE(chosen->selected());
    EXPECT_TRUE(chosen->isMoving());
    EXPECT_TRUE(before->isMoving());
    EXPECT_LT(chosen->selection(), 1);
    // Both marks must settle within 3000 ms: the chosen one fills to 1 and the old one empties to
    // 0.
    ASSERT_TRUE(testing::waitUntil([&] { return !chosen->isMoving() && !before->isMoving(); }, 3000));
    EXPECT_EQ(chosen->selection(), 1.0);
    EXPECT_EQ(before->selection(), 0.0);
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&window).isEmpty());

    // Stored from elsewhere: at once.
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Crimson Rose"));
    // The value is written straight to UserDefaults, not through a click, so the mark comes back
    // at full at once.
    EXPECT_FALSE(before->isMoving());
    EXPECT_EQ(before->selection(), 1.0);

    // Reduced motion: at once.
    ClipboardAppearanceEnvironment::Values values = environment->values();
    values.reduceMotion = true;
    environment->setValues(values);
    // After the stored change above, the chosen pill is unmarked again. With reduced motion, this
    // click marks it fully with no move.
    chosen->click();
    EXPECT_FALSE(chosen->isMoving());
    EXPECT_EQ(chosen->selection(), 1.0);
    EXPECT_EQ(before->selection(), 0.0);
}

// A support link lights up under the pointer easing out over 0.16 s and dims back; with
// reduced motion at once.
TEST(SupportLinkMotion, ItLightsUpUnderThePointerAndDimsBack)
{
    EXPECT_EQ(ClipboardSupportLink::hoverCurve(), ClipboardMotionCurve::eased(QEasingCurve::OutQuad, 160));
    QWidget window;
    auto* environment = new ClipboardAppearanceEnvironment(&window);
    auto* link = new ClipboardSupportLink(QStringLiteral("Help"), QUrl(QStringLiteral("https://example.com/help")),
                                          QStringLiteral("questionmark.circle"), Qt::blue, &window);
    link->resize(300, 48);
    window.resize(320, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto enter = [link] {
        // The event puts the pointer at (10, 10) inside the link, with the matching global
        // position, so the link takes it as the pointer entering.
        QEnterEvent event(QPointF(10, 10), QPointF(10, 10), link->mapToGlobal(QPointF(10, 10)));
        QCoreApplication::sendEvent(link, &event);
    };
    const auto leave = [link] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(link, &event);
    };
    enter();
    EXPECT_TRUE(link->hovering());
    EXPECT_TRUE(link->isMoving());
    ASSERT_TRUE(testing::waitUntil([&] { return !link->isMoving(); }, 3000));
    EXPECT_EQ(link->hoverShown(), 1.0);
    // Leaving starts the dim-back motion, which must also end, at hoverShown 0.
    leave();
    EXPECT_TRUE(link->isMoving());
    ASSERT_TRUE(testing::waitUntil([&] { return !link->isMoving(); }, 3000));
    EXPECT_EQ(link->hoverShown(), 0.0);
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&window).isEmpty());

    ClipboardAppearanceEnvironment::Values values = environment->values();
    values.reduceMotion = true;
    environment->setValues(values);
    // Entering again with reduced motion shows the full hover at once.
    enter();
    EXPECT_FALSE(link->isMoving());
    EXPECT_EQ(link->hoverShown(), 1.0);
}

// Pictures for a person to look at, halfway through a section change and a curated pill's
// mark moving, and at rest, in Native Light, Native Dark, a curated theme and Arabic: set
// KELMAR_MOTION_SNAPSHOTS to a folder.
TEST(SettingsMotionPictures, HalfwayAndAtRestInFourLooks)
{
    // Without the folder the test is skipped; it only makes pictures and checks that each one
    // saves.
    const QString folder = qEnvironmentVariable("KELMAR_MOTION_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_MOTION_SNAPSHOTS is not set";
    ClipboardModel model;
    // Four looks: light, dark and curated in English, and Native Light in Arabic for
    // right-to-left.
    for (const testing::SettingsLook& look :
         {testing::SettingsLook{"native-light", "Native Light", "en"}, testing::SettingsLook{"native-dark", "Native Dark", "en"},
          testing::SettingsLook{"curated", "Curated", "en"}, testing::SettingsLook{"arabic", "Native Light", "ar"}}) {
        testing::applySettingsLook(look);
        ClipboardSettingsSheet sheet(model, QStringLiteral("General"), [](const QString&) {}, [] {});
        sheet.resize(820, 600);
        sheet.show();
        ASSERT_TRUE(testing::waitUntilSettled(sheet));
        const auto save = [&](const char* what) {
            EXPECT_TRUE(sheet.grab().save(
                QStringLiteral("%1/settings-%2-%3.png").arg(folder, QString::fromUtf8(what), QString::fromUtf8(look.name))));
        };
        // QTest::qWait runs the event loop while it waits, so the motions go on and the grab after
        // it catches them partway.
        const auto runFor = [](int milliseconds) { QTest::qWait(milliseconds); };
        sheet.content()->sidebar()->setCurrentRow(
            static_cast<int>(ClipboardSettingsPresentation::sections().indexOf(QStringLiteral("Customize"))));
        // Seventy milliseconds into the section change is taken as halfway.
        runFor(70);
        save("section-halfway");
        ASSERT_TRUE(testing::waitUntilSettled(sheet));
        save("section-rest");

        auto* pills = sheet.findChild<ClipboardThemePills*>();
        ASSERT_NE(pills, nullptr);
        // Clicks the fifth curated pill so that its mark moves.
        pills->curatedPills().value(4)->click();
        runFor(80);
        save("pill-halfway");
        ASSERT_TRUE(testing::waitUntilSettled(sheet));
        save("pill-rest");
    }
    // Afterwards Native System in English is applied, so the looks above do not stay set after
    // this test.
    testing::applySettingsLook({"restore", "Native System", "en"});
}

} // namespace
} // namespace kelmar
