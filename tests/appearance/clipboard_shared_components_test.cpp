/*
 * Tests the shared clipboard widgets: the pressed-button spring, the monitoring dot's breathing
 * and stepped pulse, the copy pill, type badges and card colours. The motion tests drive the fake
 * desktop portal through testing::setDesktopAnimations, which waits until DesktopAppearance
 * reports the new reducesMotion. They skip their second half when no portal is running. The
 * fixture turns animations on before and after each test, so a test that turns them off cannot
 * leak reduced motion into the next one.
 */
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_card_style.h"
#include "appearance/clipboard_copy_pill.h"
#include "appearance/clipboard_monitoring_dot.h"
#include "appearance/clipboard_spring_button_style.h"
#include "appearance/clipboard_system_colors.h"
#include "appearance/clipboard_type_badge.h"
#include "platform/desktop_appearance.h"
#include "platform/user_defaults.h"

#include "desktop_portal_environment.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QPushButton>
#include <QVariantAnimation>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace kelmar {
namespace {

class SharedComponents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no portal there is nothing to reset. When a portal exists, failing to enable
        // animations stops the test, because its first expectations assume motion.
        if (testing::fakeDesktopPortal()) {
            ASSERT_TRUE(testing::setDesktopAnimations(true));
        }
    }
    void TearDown() override
    {
        if (testing::fakeDesktopPortal()) {
            EXPECT_TRUE(testing::setDesktopAnimations(true));
        }
    }
};

TEST_F(SharedComponents, SpringButtonsGiveWhilePressedUnlessMotionIsReduced)
{
    // targetScale(pressed, reducesMotion): only a press with motion allowed shrinks the button to
    // 0.98.
    EXPECT_EQ(ClipboardSpringButtonStyle::targetScale(true, false), 0.98);
    EXPECT_EQ(ClipboardSpringButtonStyle::targetScale(false, false), 1.0);
    EXPECT_EQ(ClipboardSpringButtonStyle::targetScale(true, true), 1.0);

    QPushButton button(QStringLiteral("Save Current"));
    auto* spring = ClipboardSpringButtonStyle::attach(&button);
    // A second attach returns the same spring object instead of adding another.
    EXPECT_EQ(ClipboardSpringButtonStyle::attach(&button), spring);
    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    // The scale animates, so each direction is polled for up to two seconds with a 1e-3 tolerance.
    EXPECT_TRUE(QTest::qWaitFor([spring] { return std::abs(spring->scale() - 0.98) < 1e-3; }, 2000));
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([spring] { return std::abs(spring->scale() - 1.0) < 1e-3; }, 2000));

    if (!testing::setDesktopAnimations(false))
        GTEST_SKIP() << "No desktop portal to turn animations off.";
    QTest::mousePress(&button, Qt::LeftButton);
    // Waiting for posted events gives any spring start that the press queued its chance to run
    // before the checks.
    ASSERT_TRUE(testing::waitForPostedEvents());
    // No spring runs at all: the button keeps its size.
    const auto* springAnimation = spring->findChild<QVariantAnimation*>();
    ASSERT_NE(springAnimation, nullptr);
    EXPECT_EQ(springAnimation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(spring->scale(), 1.0);
    EXPECT_EQ(ClipboardSpringButtonStyle::scaleOf(&button), 1.0);
    QTest::mouseRelease(&button, Qt::LeftButton);
}

TEST_F(SharedComponents, TheMonitoringDotBreathesOnlyWhileActive)
{
    // Built active and then shown, the dot both breathes and pulses, and its accessible name
    // reports the state.
    ClipboardMonitoringDot dot(true);
    dot.show();
    EXPECT_TRUE(dot.isBreathing());
    EXPECT_TRUE(dot.isPulsing());
    EXPECT_EQ(dot.accessibleName(), QStringLiteral("Monitoring active"));

    dot.setActive(false);
    EXPECT_FALSE(dot.isPulsing());
    // Pausing stops the pulse and drops the breath to 0.
    EXPECT_EQ(dot.breath(), 0.0);
    EXPECT_EQ(dot.accessibleName(), QStringLiteral("Monitoring paused"));

    if (!testing::setDesktopAnimations(false))
        GTEST_SKIP() << "No desktop portal to turn animations off.";
    // Once shown it keeps the wide glow and half opacity, without pulsing.
    dot.setActive(true);
    EXPECT_FALSE(dot.isPulsing());
    // With reduced motion an active dot holds its breath at 1.0 instead of pulsing.
    EXPECT_EQ(dot.breath(), 1.0);
}

// The pulse is drawn in steps, each when the curve reaches it: every step is one level
// from the last, a cycle goes up to breathing and back down in 2 x pulseSteps steps, and
// the drawn breath never strays from the ease-in-out by more than half a step.
TEST_F(SharedComponents, TheMonitoringDotPulsesInStepsThatFollowTheCurve)
{
    constexpr int steps = ClipboardMonitoringDot::pulseSteps;
    constexpr qint64 half = ClipboardMonitoringDot::pulseHalfCycleMilliseconds;
    // Sampled every 7 ms over two cycles. For ms = 1.5 * half, phase is 1.5, there is 0.5 and
    // eased is 0.5, so breathAt must lie within 0.5 / steps of 0.5.
    for (qint64 ms = 0; ms < 4 * half; ms += 7) {
        const double phase = double(ms % (2 * half)) / double(half);
        const double there = phase < 1 ? phase : 2 - phase;
        const double eased = (1 - std::cos(M_PI * there)) / 2;
        EXPECT_LE(std::abs(ClipboardMonitoringDot::breathAt(ms) - eased), 0.5 / steps + 1e-9) << ms;
    }
    qint64 now = 0;
    int changes = 0;
    int highest = 0;
    // The walk starts at breath 0 and hops from step to step through nextStepAfter until one full
    // cycle has passed.
    qreal last = ClipboardMonitoringDot::breathAt(now);
    EXPECT_EQ(last, 0.0);
    while (now < 2 * half) {
        const qint64 next = ClipboardMonitoringDot::nextStepAfter(now);
        ASSERT_GT(next, now);
        // Nothing changes before the next step.
        EXPECT_EQ(ClipboardMonitoringDot::breathAt(next - 1), last) << next;
        const qreal breath = ClipboardMonitoringDot::breathAt(next);
        // A step at or past the end of the cycle belongs to the next cycle, so it is neither
        // counted nor checked for size.
        if (next < 2 * half) {
            EXPECT_NEAR(std::abs(breath - last), 1.0 / steps, 1e-9) << next;
            ++changes;
            highest = std::max(highest, int(std::lround(breath * steps)));
        }
        last = breath;
        now = next;
    }
    // Reaching pulseSteps means the breath reached 1. With 2 * pulseSteps one-level moves, the
    // pulse climbs from 0 to 1 and back without skipping a level.
    EXPECT_EQ(highest, steps);
    EXPECT_EQ(changes, 2 * steps);
}

TEST_F(SharedComponents, TheMonitoringDotPulsesOnlyWhileItsWindowIsShown)
{
    QWidget panel;
    auto* dot = new ClipboardMonitoringDot(true, &panel);
    EXPECT_FALSE(dot->isPulsing()); // not shown yet
    panel.show();
    EXPECT_TRUE(dot->isPulsing());

    // The panel closing stops the pulse; monitoring changing meanwhile does not restart it.
    panel.hide();
    EXPECT_FALSE(dot->isPulsing());
    dot->setActive(false);
    dot->setActive(true);
    EXPECT_FALSE(dot->isPulsing());
    // It still breathes while hidden; only the pulse waits for the panel to be shown.
    EXPECT_TRUE(dot->isBreathing());

    panel.show();
    EXPECT_TRUE(dot->isPulsing());
    // Hiding the dot itself stops the pulse too, not only hiding its window.
    dot->hide();
    EXPECT_FALSE(dot->isPulsing());
}

TEST_F(SharedComponents, TheCopyPillTurnsGreenOnceCopied)
{
    ClipboardCopyPill pill(false);
    EXPECT_EQ(pill.text(), QStringLiteral("Copy"));
    // Before copying, the pill takes the desktop accent; once copied, it takes the system green
    // for the current colour scheme.
    EXPECT_EQ(pill.tone(), ClipboardAppearanceEnvironment::desktopValues().accentColor);
    const QSize before = pill.sizeHint();
    pill.setCopied(true);
    EXPECT_EQ(pill.text(), QStringLiteral("Copied ✓"));
    EXPECT_EQ(pill.tone(), systemColor(ClipboardSystemColor::green, DesktopAppearance::shared().colorScheme()));
    // The longer caption widens the size hint.
    EXPECT_GT(pill.sizeHint().width(), before.width());
}

TEST_F(SharedComponents, ATypeBadgeWithoutAWordShowsItsSymbolAlone)
{
    ClipboardTypeBadge word(QStringLiteral("Pinned"), QStringLiteral("pin.fill"), QColor(Qt::yellow));
    ClipboardTypeBadge symbolOnly(QString(), QStringLiteral("pin.fill"), QColor(Qt::yellow));
    EXPECT_EQ(symbolOnly.sizeHint().width(), 9 + 2 * 5);
    EXPECT_GT(word.sizeHint().width(), symbolOnly.sizeHint().width());
    EXPECT_EQ(word.shownTitle(), QStringLiteral("Pinned"));
    // An empty word gives an empty shownTitle and a badge narrower than one with a word.
    EXPECT_TRUE(symbolOnly.shownTitle().isEmpty());
}

TEST_F(SharedComponents, WithoutAThemedSurfaceACardIsFaint)
{
    QWidget loose;
    // A widget with no ClipboardAppearanceModifier above it gets the fallback colours: the desktop
    // foreground at 6% for the fill and white at 8% for the edge.
    const auto colors = ClipboardCardStyle::colorsFor(&loose);
    QColor fill = ClipboardAppearanceEnvironment::desktopValues().foreground;
    fill.setAlphaF(0.06f);
    EXPECT_EQ(colors.fill, fill);
    QColor edge(Qt::white);
    edge.setAlphaF(0.08f);
    EXPECT_EQ(colors.border, edge);

    // In Native Dark mode with a modifier on the window, colorsFor finds the themed surface from
    // the card's ancestor and returns opaque fill and border colours.
    UserDefaults::standard().setString("clipboard.theme.mode", "Native Dark");
    QWidget window;
    new ClipboardAppearanceModifier(&window);
    ClipboardCardStyle card(&window);
    EXPECT_EQ(ClipboardCardStyle::colorsFor(&card), (ClipboardCardStyle::Colors{QColor(0x2C, 0x2C, 0x2C), QColor(0x38, 0x38, 0x38)}));
}

} // namespace
} // namespace kelmar
