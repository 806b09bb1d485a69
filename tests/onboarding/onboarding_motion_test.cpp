// The first-run guide's motion: the page change (the old page leaving as a picture, its
// artwork shrinking and its backup cards sliding away, the new page fading in), the page
// dots, the theme tiles' selection, and the copy pill's loop under a changed motion
// setting; each starts on its change, reaches its end and stops, and reduced motion
// shows the end at once. Also the previews' fixed sizes.
#include "onboarding/clipboard_onboarding_view.h"

#include "appearance/clipboard_crossfade.h"
#include "appearance/clipboard_motion_census.h"
#include "appearance/clipboard_presence_effect.h"
#include "appearance/clipboard_spring.h"
#include "history/clipboard_model.h"
#include "onboarding/onboarding_hero_badge.h"
#include "onboarding/onboarding_mock_card.h"
#include "onboarding/onboarding_page_dots.h"
#include "onboarding/onboarding_page_transition.h"
#include "onboarding/onboarding_swing.h"
#include "onboarding/onboarding_theme_tile.h"
#include "platform/user_defaults.h"

#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace kelmar {
namespace {

class OnboardingMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<ClipboardModel>();
        // The last page frames the two cards the program supplies.
        ClipboardOnboardingServices services;
        services.accountCardContent = [](QWidget* parent, bool) -> QWidget* {
            return new QLabel(QStringLiteral("Account card"), parent);
        };
        services.driveCardContent = [](QWidget* parent) -> QWidget* {
            return new QLabel(QStringLiteral("Drive card"), parent);
        };
        view = std::make_unique<ClipboardOnboardingView>(*model, [] {}, services);
        view->setReduceMotion(false);
        view->resize(1190, 750);
        view->show();
        ASSERT_TRUE(testing::waitUntilSettled(*view));
    }

    template <typename T = QWidget>
    T* find(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    QWidget* area() const { return view->findChild<QScrollArea*>(QStringLiteral("onboardingPageArea"))->viewport(); }
    QWidget* page() const { return view->findChild<QScrollArea*>(QStringLiteral("onboardingPageArea"))->widget(); }
    OnboardingHeroBadge* hero() const { return page()->findChild<OnboardingHeroBadge*>(); }
    // The animations of a set length that run in the guide (the endless drift, float and
    // ring do not end by themselves and are not counted).
    int passingMotions() const
    {
        int running = 0;
        for (const QAbstractAnimation* animation : ClipboardMotionCensus::runningUnder(view.get()))
            running += animation->loopCount() >= 0 ? 1 : 0;
        return running;
    }
    void goToPage(int index, bool settled = true)
    {
        while (view->page() < index)
            click("onboardingNext");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the pages left
        if (settled) {
            ASSERT_TRUE(testing::waitUntilSettled(*view));
        }
    }
    // The copy pill's loop of the page shown, if one runs.
    bool copyLoopTicks() const
    {
        for (const QTimer* timer : page()->findChildren<QTimer*>())
            if (timer->interval() == 1700 && timer->isActive())
                return true;
        return false;
    }

    std::unique_ptr<ClipboardModel> model;
    std::unique_ptr<ClipboardOnboardingView> view;
};

// A swing eases 0 → 1 → 0 (a sine each way, as an ease-in-out animation repeated and
// reversed), and asks for a repaint only once it has moved a step: never before, never
// more than a step (and what its shortest wait lets it move) after.
TEST(OnboardingSwingSteps, ARepaintComesAfterEachStepAndNoSooner)
{
    for (const auto& [half, steps] : {std::pair{2600, 16}, std::pair{3800, 33}, std::pair{9000, 12}, std::pair{9000, 1}}) {
        SCOPED_TRACE(::testing::Message() << half << " ms in " << steps << " steps");
        const OnboardingSwing swing(half, steps);
        EXPECT_NEAR(swing.phaseAt(0), 0, 1e-9);
        EXPECT_NEAR(swing.phaseAt(half / 2), 0.5, 1e-9);
        EXPECT_NEAR(swing.phaseAt(half), 1, 1e-9);
        EXPECT_NEAR(swing.phaseAt(2 * half), 0, 1e-9);
        qint64 at = 0;
        int repaints = 0;
        double before = 0;
        while (at < 4 * qint64(half)) {
            const qint64 wait = swing.untilNextStep(at);
            ASSERT_GE(wait, OnboardingSwing::shortestStepMilliseconds);
            // One step at most: the last millisecond before the repaint is still short of it.
            const double almost = swing.phaseAt(at + wait - 1);
            EXPECT_LT(std::abs(almost - before), 1.0 / steps + 1e-6) << at;
            at += wait;
            ++repaints;
            before = swing.phaseAt(at);
        }
        // Each way, a repaint for each step (and one at each turn).
        EXPECT_LE(repaints, 4 * (steps + 1));
        EXPECT_GE(repaints, 4 * steps);
    }
}

// The artwork floats and its ring swings, repainting its own rectangle only, and only
// once it has moved about half a pixel: a few times a second, not at the screen's rate.
TEST_F(OnboardingMotionTest, TheArtworkRepaintsItselfOnlyOnceItHasMovedAStep)
{
    // Without the glow (a native look), nothing else in the guide moves at rest.
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native Light"));
    ASSERT_TRUE(testing::waitUntilSettled(*view));
    OnboardingHeroBadge* artwork = hero();
    ASSERT_NE(artwork, nullptr);
    ASSERT_TRUE(artwork->isFloating());
    struct Watch final : QObject {
        std::function<bool(QObject*, QEvent*)> seen;
        bool eventFilter(QObject* watched, QEvent* event) override { return seen(watched, event); }
    } watch;
    std::vector<QRect> repainted;
    std::vector<std::pair<double, double>> steps;
    watch.seen = [&](QObject* watched, QEvent* event) {
        if (event->type() != QEvent::Paint)
            return false;
        if (watched == view.get())
            repainted.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
        else if (watched == artwork)
            steps.emplace_back(artwork->floatPhase(), artwork->ringPhase());
        return false;
    };
    view->installEventFilter(&watch);
    artwork->installEventFilter(&watch);
    ASSERT_TRUE(testing::waitUntil([&] { return steps.size() >= 8; }, 20000)) << "the artwork does not move";
    view->removeEventFilter(&watch);
    artwork->removeEventFilter(&watch);

    const QRect itself(artwork->mapTo(view.get(), QPoint(0, 0)), artwork->size());
    for (const QRect& region : repainted)
        EXPECT_TRUE(itself.contains(region)) << "a repaint beyond the artwork: " << region.x() << "," << region.y() << " "
                                             << region.width() << " × " << region.height();
    // Each repaint comes once the float or the ring has reached another of its steps.
    const auto crossed = [](double before, double after, int count) {
        return std::floor(before * count) != std::floor(after * count) || std::ceil(before * count) != std::ceil(after * count);
    };
    for (size_t step = 1; step < steps.size(); ++step) {
        EXPECT_TRUE(crossed(steps[step - 1].first, steps[step].first, OnboardingHeroBadge::floatSwing().steps())
                    || crossed(steps[step - 1].second, steps[step].second, OnboardingHeroBadge::ringSwing().steps()))
            << "repainted at " << step << " though neither the float nor the ring had moved a step";
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Curated"));
}

// The glow drifts over the whole window, so each of its steps repaints the window: its
// steps are few, each changing no colour of the background by more than a level or two
// (too little to see), however the theme colours it.
TEST_F(OnboardingMotionTest, TheGlowDriftsInStepsTooSmallToSee)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Curated"));
    for (const char* theme : {"Neon Violet", "Warm Ivory Pro"}) {
        SCOPED_TRACE(theme);
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QString::fromLatin1(theme));
        ASSERT_TRUE(testing::waitUntilSettled(*view));
        const int steps = view->glowSwing().steps();
        EXPECT_GE(steps, 2);
        EXPECT_LE(steps, 64) << "more repaints of the whole window than the glow's colours need";
        QImage before = view->backgroundAt(0);
        int largest = 0;
        for (int step = 1; step <= steps; ++step) {
            const QImage after = view->backgroundAt(double(step) / steps);
            for (int y = 0; y < after.height(); y += 3)
                for (int x = 0; x < after.width(); x += 3) {
                    const QRgb a = before.pixel(x, y);
                    const QRgb b = after.pixel(x, y);
                    largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                }
            before = after;
        }
        EXPECT_LE(largest, 2) << "a step of the glow changes a colour by " << largest << " levels (" << steps << " steps)";
    }

    // Shown, the window is repainted whole only at the glow's steps: no more often than the
    // fastest of them come (at the middle of the drift, 2 T / (π × steps) apart), while the
    // artwork beside goes on repainting itself.
    ASSERT_TRUE(view->glowDrifts());
    struct Watch final : QObject {
        QWidget* view = nullptr;
        QWidget* artwork = nullptr;
        int wholeRepaints = 0;
        int artworkRepaints = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            if (watched == artwork)
                ++artworkRepaints;
            else if (static_cast<QPaintEvent*>(event)->region().boundingRect() == view->rect())
                ++wholeRepaints;
            return false;
        }
    } watch;
    watch.view = view.get();
    watch.artwork = hero();
    view->installEventFilter(&watch);
    hero()->installEventFilter(&watch);
    QElapsedTimer watched;
    watched.start();
    ASSERT_TRUE(testing::waitUntil([&] { return watch.artworkRepaints >= 12; }, 30000)) << "the artwork does not move";
    view->removeEventFilter(&watch);
    hero()->removeEventFilter(&watch);
    const double fastestStep = 2.0 * double(view->glowSwing().halfPeriod()) / (M_PI * view->glowSwing().steps());
    EXPECT_LE(watch.wholeRepaints, int(double(watched.elapsed()) / fastestStep) + 2)
        << "repainted whole " << watch.wholeRepaints << " times in " << watched.elapsed() << " ms";
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Doraded Uduvazer"));
}

TEST(OnboardingMotionCurves, TheCurvesAreTheGuidesSprings)
{
    struct Row {
        const char* what;
        ClipboardMotionCurve curve;
        ClipboardSpring spring;
    };
    for (const Row& row : {Row{"page change", OnboardingHeroBadge::pageSpring(), {0.38, 0.78}},
                           Row{"page flip", OnboardingHeroBadge::flipSpring(), {0.42, 0.78}},
                           Row{"page dots", OnboardingPageDots::spring(), {0.34, 0.72}},
                           Row{"theme tile", OnboardingThemeTile::spring(), {0.34, 0.78}}})
        EXPECT_EQ(row.curve.springOrNone(), std::optional(row.spring)) << row.what;
}

// Onto the backup page: the old page leaves as a picture (its artwork shrinking), the
// new one fades in with its cards coming from the trailing edge, the artwork grows in
// and turns back from the flip, the dots change; all of it comes to rest and stops.
TEST_F(OnboardingMotionTest, APageChangeMovesOnItsSpringAndComesToRest)
{
    goToPage(3, false);
    click("onboardingNext");
    ASSERT_EQ(view->page(), 4);

    OnboardingPageTransition* leaving = OnboardingPageTransition::over(area());
    ASSERT_NE(leaving, nullptr);
    EXPECT_TRUE(leaving->isMoving());
    EXPECT_LT(leaving->progress(), 1);
    EXPECT_FALSE(leaving->parts().hero.isEmpty()) << "the old artwork leaves in its own way";
    EXPECT_TRUE(leaving->parts().slidingRow.isEmpty()) << "the menu page has no backup cards";

    const ClipboardPresenceEffect* fading = ClipboardPresenceEffect::on(page());
    ASSERT_NE(fading, nullptr);
    EXPECT_LT(fading->presence(), 1);
    QWidget* cards = page()->findChild<QWidget*>(QStringLiteral("onboardingBackupCards"));
    ASSERT_NE(cards, nullptr);
    const ClipboardPresenceEffect* sliding = ClipboardPresenceEffect::on(cards);
    ASSERT_NE(sliding, nullptr);
    EXPECT_GT(sliding->absent().offset.x(), 0) << "from the trailing edge, left to right";
    EXPECT_EQ(sliding->absent().opacity, 0);
    ASSERT_NE(hero(), nullptr);
    EXPECT_TRUE(hero()->isEntering());
    EXPECT_TRUE(hero()->isFlipping());
    EXPECT_TRUE(view->findChild<OnboardingPageDots*>()->isMoving());

    ASSERT_TRUE(testing::waitUntilSettled(*view));
    EXPECT_EQ(OnboardingPageTransition::over(area()), nullptr);
    EXPECT_EQ(ClipboardPresenceEffect::on(page()), nullptr);
    EXPECT_EQ(ClipboardPresenceEffect::on(cards), nullptr);
    EXPECT_EQ(hero()->entrance(), 1.0);
    EXPECT_EQ(hero()->pageFlip(), 0.0);
    EXPECT_EQ(view->findChild<OnboardingPageDots*>()->progress(), 1.0);
    EXPECT_EQ(passingMotions(), 0);

    // Back: the backup cards slide off toward the leading edge with the old page.
    click("onboardingBack");
    leaving = OnboardingPageTransition::over(area());
    ASSERT_NE(leaving, nullptr);
    EXPECT_FALSE(leaving->parts().slidingRow.isEmpty());
    ASSERT_TRUE(testing::waitUntilSettled(*view));
    EXPECT_EQ(passingMotions(), 0);
}

TEST_F(OnboardingMotionTest, ReducedMotionChangesPagesAtOnce)
{
    view->setReduceMotion(true);
    ASSERT_TRUE(testing::waitUntilSettled(*view));
    for (int step = 0; step < 4; ++step) {
        click("onboardingNext");
        EXPECT_EQ(OnboardingPageTransition::over(area()), nullptr);
        EXPECT_EQ(ClipboardPresenceEffect::on(page()), nullptr);
        EXPECT_FALSE(hero()->isEntering());
        EXPECT_FALSE(hero()->isFlipping());
        EXPECT_FALSE(view->findChild<OnboardingPageDots*>()->isMoving());
        EXPECT_EQ(passingMotions(), 0) << "page " << view->page();
    }
}

// A chosen tile takes its selected look on the tiles' spring, and the tile chosen before
// gives it up, with reduced motion too (the guide's own choice, as its background's fade).
TEST_F(OnboardingMotionTest, ATileMovesItsSelectionOverEvenWithReducedMotion)
{
    view->setReduceMotion(true);
    ASSERT_TRUE(testing::waitUntilSettled(*view));
    const auto tiles = [this] {
        QList<OnboardingThemeTile*> shown;
        for (OnboardingThemeTile* tile : page()->findChildren<OnboardingThemeTile*>())
            shown << tile;
        return shown;
    };
    ASSERT_EQ(tiles().size(), 6);
    OnboardingThemeTile* before = nullptr;
    OnboardingThemeTile* other = nullptr;
    for (OnboardingThemeTile* tile : tiles())
        (tile->isSelected() ? before : other) = tile;
    ASSERT_NE(before, nullptr);
    ASSERT_NE(other, nullptr);
    const QString chosenName = other->theme().rawValue();
    const QString beforeName = before->theme().rawValue();
    other->click();

    const auto tileNamed = [&](const QString& name) -> OnboardingThemeTile* {
        for (OnboardingThemeTile* tile : tiles())
            if (tile->theme().rawValue() == name)
                return tile;
        return nullptr;
    };
    OnboardingThemeTile* chosen = tileNamed(chosenName);
    OnboardingThemeTile* left = tileNamed(beforeName);
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(chosen->isSelected());
    EXPECT_FALSE(left->isSelected());
    EXPECT_TRUE(chosen->isMoving());
    EXPECT_TRUE(left->isMoving());
    EXPECT_LT(chosen->selection(), 1);
    EXPECT_GT(left->selection(), 0);
    ASSERT_TRUE(testing::waitUntilSettled(*view));
    EXPECT_EQ(chosen->selection(), 1.0);
    EXPECT_EQ(left->selection(), 0.0);
    EXPECT_EQ(passingMotions(), 0);
}

// A theme chosen fades the whole guide over, texts with the background, also with
// reduced motion: a picture of the guide in the old theme lies over all of it and fades
// out along the theme fade, so no text of one theme stands on the other's background;
// then nothing is left over the guide and nothing runs.
TEST_F(OnboardingMotionTest, AThemeChangeFadesTheWholeGuideTextsWithTheBackground)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        view->setReduceMotion(reduce);
        ASSERT_TRUE(testing::waitUntilSettled(*view));
        OnboardingThemeTile* other = nullptr;
        for (OnboardingThemeTile* tile : page()->findChildren<OnboardingThemeTile*>())
            other = tile->isSelected() ? other : tile;
        ASSERT_NE(other, nullptr);
        const QImage before = view->grab().toImage();
        other->click();
        const ClipboardCrossfade* fade = ClipboardCrossfade::over(view.get());
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->geometry(), view->rect());
        EXPECT_EQ(fade->opacity(), 1.0);
        // At its start the guide shows what it showed: the old theme's texts on the old
        // theme's background (the glow drifting a little meanwhile, and the chosen tile
        // starting to move over). A new text on the old background would stand out.
        const QImage start = view->grab().toImage().convertToFormat(before.format());
        ASSERT_EQ(start.size(), before.size());
        qint64 changed = 0;
        for (int y = 0; y < start.height(); ++y) {
            for (int x = 0; x < start.width(); ++x) {
                const QColor a = start.pixelColor(x, y), b = before.pixelColor(x, y);
                changed += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                     std::abs(a.blue() - b.blue())}) > 40;
            }
        }
        EXPECT_LT(changed, qint64(start.width()) * start.height() / 100);
        ASSERT_TRUE(testing::waitUntilSettled(*view));
        EXPECT_EQ(ClipboardCrossfade::over(view.get()), nullptr);
        EXPECT_EQ(passingMotions(), 0);
    }
}

// Reduced motion is asked only when a visit to the copy page starts the pill's loop:
// turned on while the loop runs, the loop goes on; the next visit starts none.
TEST_F(OnboardingMotionTest, ReducedMotionTurnedOnMidLoopKeepsTheCopyLoop)
{
    goToPage(2, false);
    ASSERT_TRUE(view->copyLoopRunning());
    ASSERT_TRUE(copyLoopTicks());
    view->setReduceMotion(true); // the page is built again with the new setting
    EXPECT_TRUE(view->copyLoopRunning());
    EXPECT_TRUE(copyLoopTicks()) << "the rebuilt page's loop goes on";

    click("onboardingNext");
    click("onboardingBack");
    EXPECT_FALSE(view->copyLoopRunning()) << "a new visit with reduced motion starts no loop";
    EXPECT_FALSE(copyLoopTicks());
}

// The copy page's mock cards are 238 wide with their padding; the popover's row symbols
// are 7 high; the menu-bar strip keeps 7 and 6 more before its last two items.
TEST_F(OnboardingMotionTest, ThePreviewsKeepTheirSizes)
{
    goToPage(2, false);
    const QList<OnboardingMockCard*> cards = page()->findChildren<OnboardingMockCard*>();
    ASSERT_EQ(cards.size(), 2);
    for (const OnboardingMockCard* card : cards)
        EXPECT_EQ(card->width(), OnboardingMockCard::cardWidth + OnboardingMockCard::shadowRoom);
    EXPECT_EQ(OnboardingMockCard::cardWidth, 238);

    click("onboardingNext");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(testing::waitForPostedEvents()); // laid out
    const QList<QLabel*> symbols = page()->findChildren<QLabel*>(QStringLiteral("menuBarPopoverRowSymbol"));
    ASSERT_EQ(symbols.size(), 3);
    for (const QLabel* symbol : symbols)
        EXPECT_EQ(symbol->size(), QSize(7, 7));
    const auto* menus = page()->findChild<QLabel*>(QStringLiteral("menuBarStripMenus"));
    const auto* symbol = page()->findChild<QLabel*>(QStringLiteral("menuBarStripSymbol"));
    const auto* clock = page()->findChild<QLabel*>(QStringLiteral("menuBarStripClock"));
    ASSERT_TRUE(menus && symbol && clock);
    EXPECT_EQ(symbol->x() - (menus->x() + menus->width()), 11 + 7);
    EXPECT_EQ(clock->x() - (symbol->x() + symbol->width()), 11 + 6);
}

// Pictures for a person to look at, halfway through a page change (onto the backup page
// and back) and a theme tile's selection, and at rest, in Native Light, Native Dark, a
// curated theme and Arabic: set KELMAR_MOTION_SNAPSHOTS to a folder.
TEST(OnboardingMotionPictures, HalfwayAndAtRestInFourLooks)
{
    const QString folder = qEnvironmentVariable("KELMAR_MOTION_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_MOTION_SNAPSHOTS is not set";
    struct Look {
        const char* name;
        const char* mode;
        const char* curated;
        const char* language;
    };
    ClipboardModel model;
    ClipboardOnboardingServices services;
    services.accountCardContent = [](QWidget* parent, bool) -> QWidget* {
        return new QLabel(QStringLiteral("Account card"), parent);
    };
    services.driveCardContent = [](QWidget* parent) -> QWidget* { return new QLabel(QStringLiteral("Drive card"), parent); };
    for (const Look& look : {Look{"native-light", "Native Light", "Warm Ivory Pro", "en"},
                             Look{"native-dark", "Native Dark", "Doraded Uduvazer", "en"},
                             Look{"curated", "Curated", "Crimson Rose", "en"},
                             Look{"arabic", "Curated", "Doraded Uduvazer", "ar"}}) {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromUtf8(look.mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromUtf8(look.curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        ClipboardOnboardingView view(model, [] {}, services);
        view.setReduceMotion(false);
        view.resize(1190, 750);
        view.show();
        ASSERT_TRUE(testing::waitUntilSettled(view));
        const auto save = [&](const char* what) {
            EXPECT_TRUE(view.grab().save(
                QStringLiteral("%1/guide-%2-%3.png").arg(folder, QString::fromUtf8(what), QString::fromUtf8(look.name))));
        };
        const auto next = [&view](const char* name) {
            view.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
        };

        // A theme tile chosen: its look moves over.
        view.findChildren<OnboardingThemeTile*>().value(4)->click();
        QTest::qWait(70);
        save("tile-halfway");
        QTest::qWait(90);
        save("theme-halfway");
        ASSERT_TRUE(testing::waitUntilSettled(view));
        save("tile-rest");

        for (int page = 0; page < 3; ++page)
            next("onboardingNext");
        ASSERT_TRUE(testing::waitUntilSettled(view));
        next("onboardingNext");
        QTest::qWait(110);
        save("page-halfway");
        ASSERT_TRUE(testing::waitUntilSettled(view));
        save("page-rest");
        next("onboardingBack");
        QTest::qWait(110);
        save("page-back-halfway");
        ASSERT_TRUE(testing::waitUntilSettled(view));
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

} // namespace
} // namespace kelmar
