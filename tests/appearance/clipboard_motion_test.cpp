// The motion primitives the views build on: springs, curves, animations that keep to
// reduced motion, per-item transitions, the cross-fade, and the census that shows
// nothing runs at rest.
#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_copy_pill.h"
#include "appearance/clipboard_crossfade.h"
#include "appearance/clipboard_motion_census.h"
#include "appearance/clipboard_motion_curve.h"
#include "appearance/clipboard_presence_effect.h"
#include "appearance/clipboard_spring.h"
#include "appearance/clipboard_symbol_bounce.h"
#include "appearance/clipboard_transitions.h"

#include "support/wait_until.h"

#include <QGraphicsOpacityEffect>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

// A spring of the views' parameters comes to rest at its target, passing it by no more
// than its damping allows, and stays there from its settle time on.
TEST(ClipboardMotion, SpringsSettleWithinTheirTimeAndOvershootAsDamped)
{
    struct Row {
        double response;
        double damping;
        double largestOvershoot; // above the target, as a fraction of the way
    };
    for (const Row& row : {Row{0.28, 0.85, 0.01}, Row{0.35, 0.82, 0.015}, Row{0.25, 0.72, 0.05},
                           Row{0.5, 1.0, 0.0}, Row{0.4, 1.4, 0.0}}) {
        const ClipboardSpring spring{row.response, row.damping};
        SCOPED_TRACE(::testing::Message() << row.response << " " << row.damping);
        EXPECT_EQ(spring.position(0), 0.0);
        const int settle = spring.settleMilliseconds();
        EXPECT_GT(settle, 100);
        EXPECT_LT(settle, 1500);
        double highest = 0;
        bool outsideBeforeSettling = false;
        for (int ms = 1; ms <= settle + 2000; ++ms) {
            const double at = spring.position(ms / 1000.0);
            highest = std::max(highest, at);
            if (ms >= settle)
                ASSERT_LT(std::abs(1 - at), 0.005) << ms;
            else if (ms > settle - 40 && std::abs(1 - at) >= 0.004)
                outsideBeforeSettling = true;
        }
        EXPECT_LE(highest - 1, row.largestOvershoot + 1e-9);
        if (row.damping < 1) {
            EXPECT_GT(highest, 1.0) << "an underdamped spring passes its target";
        }
        // The settle time is not padded far beyond the motion.
        EXPECT_TRUE(outsideBeforeSettling || row.damping < 1);
    }
    const ClipboardSpring instant{0, 0.8};
    EXPECT_EQ(instant.position(0.1), 1.0);
    EXPECT_EQ(instant.settleMilliseconds(), 0);
}

TEST(ClipboardMotion, CurvesRunFromZeroToOne)
{
    const ClipboardMotionCurve eased = ClipboardMotionCurve::eased(QEasingCurve::OutQuad, 700);
    EXPECT_EQ(eased.milliseconds(), 700);
    EXPECT_EQ(eased.progressAt(0), 0.0);
    EXPECT_NEAR(eased.progressAt(350), 0.75, 1e-9);
    EXPECT_EQ(eased.progressAt(700), 1.0);
    EXPECT_EQ(eased.progressAt(5000), 1.0);
    const ClipboardMotionCurve spring = ClipboardMotionCurve::spring(0.35, 0.82);
    EXPECT_EQ(spring.milliseconds(), ClipboardSpring({0.35, 0.82}).settleMilliseconds());
    EXPECT_EQ(spring.progressAt(spring.milliseconds()), 1.0);
    EXPECT_NEAR(spring.progressAt(100), ClipboardSpring({0.35, 0.82}).position(0.1), 1e-12);
}

TEST(ClipboardMotion, ABounceSwellsAndEndsAtItsSize)
{
    EXPECT_EQ(ClipboardSymbolBounce::scaleAt(0), 1.0);
    EXPECT_NEAR(ClipboardSymbolBounce::scaleAt(1), 1.0, 1e-12);
    double largest = 1;
    for (int step = 0; step <= 100; ++step)
        largest = std::max(largest, ClipboardSymbolBounce::scaleAt(step / 100.0));
    EXPECT_GT(largest, 1.1);
    EXPECT_LT(largest, 1.3);
}

// Reduced motion sets the value at its end before moveTo returns; otherwise the value
// moves, runs only while it moves and ends exactly at its target.
TEST(ClipboardMotion, AnimationsJumpWithReducedMotionAndStopAtTheirEnd)
{
    ASSERT_EQ(ClipboardMotionCensus::running(), 0);
    ClipboardAnimation animation;
    QSignalSpy values(&animation, &QVariantAnimation::valueChanged);
    animation.moveTo(0.0, ClipboardMotionCurve::standard(), true);
    EXPECT_EQ(animation.value().toDouble(), 0.0);

    animation.moveTo(1.0, ClipboardMotionCurve::spring(0.28, 0.85), true);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(animation.value().toDouble(), 1.0);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last().first().toDouble(), 1.0);
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);

    values.clear();
    animation.moveTo(0.0, ClipboardMotionCurve::spring(0.28, 0.85), false);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    EXPECT_EQ(ClipboardMotionCensus::running(), 1);
    EXPECT_TRUE(testing::waitUntil([&] { return animation.state() == QAbstractAnimation::Stopped; }, 3000));
    EXPECT_EQ(animation.value().toDouble(), 0.0);
    EXPECT_GT(values.size(), 2) << "it moved in steps";
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);

    // Sent to where it is, nothing runs.
    animation.moveTo(0.0, ClipboardMotionCurve::standard(), false);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
}

TEST(ClipboardMotion, TransitionsMoveEachItemsChannelAndStopTheClockAtRest)
{
    ClipboardTransitions transitions;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    QSignalSpy steps(&transitions, &ClipboardTransitions::stepped);

    transitions.moveFrom(first, 0, 0, 1, ClipboardMotionCurve::spring(0.28, 0.85), true);
    EXPECT_FALSE(transitions.isMoving()) << "reduced motion moves nothing";
    EXPECT_EQ(transitions.value(first, 0, 1.0), 1.0);

    transitions.moveFrom(first, 0, 0, 1, ClipboardMotionCurve::spring(0.28, 0.85), false);
    transitions.moveFrom(second, 1, 0.1, 0, ClipboardMotionCurve::eased(QEasingCurve::OutQuad, 700), false);
    EXPECT_TRUE(transitions.isMoving(first, 0));
    EXPECT_FALSE(transitions.isMoving(first, 1));
    EXPECT_EQ(transitions.value(first, 0, 1.0), 0.0) << "it starts where it was";
    EXPECT_EQ(transitions.value(second, 1, 0.0), 0.1);
    EXPECT_EQ(ClipboardMotionCensus::running(), 1) << "one clock for every moving value";

    ASSERT_TRUE(testing::waitUntil([&] { return !transitions.isMoving(first, 0); }, 3000));
    EXPECT_TRUE(transitions.isMoving(second, 1)) << "the longer move goes on";
    // Sent elsewhere while it moves, it carries on from where it is.
    const double now = transitions.value(second, 1, 0.0);
    transitions.moveTo(second, 1, 0.0, 0.05, ClipboardMotionCurve::standard(), false);
    EXPECT_EQ(transitions.value(second, 1, 0.0), now);

    ASSERT_TRUE(testing::waitUntil([&] { return !transitions.isMoving(); }, 3000));
    EXPECT_EQ(transitions.value(second, 1, 0.05), 0.05);
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&transitions).isEmpty());
    const qsizetype stepsAtRest = steps.size();
    QTest::qWait(100);
    EXPECT_EQ(steps.size(), stepsAtRest) << "nothing steps at rest";

    transitions.moveFrom(first, 2, 0, 1, ClipboardMotionCurve::standard(), false);
    transitions.settle();
    EXPECT_FALSE(transitions.isMoving());
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);
}

TEST(ClipboardMotion, ACrossfadeLaysThePastOverTheWidgetAndGoes)
{
    QWidget widget;
    widget.resize(200, 120);
    EXPECT_EQ(ClipboardCrossfade::begin(&widget, ClipboardMotionCurve::standard(), false), nullptr)
        << "nothing to fade while hidden";
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_EQ(ClipboardCrossfade::begin(&widget, ClipboardMotionCurve::standard(), true), nullptr)
        << "reduced motion fades nothing";

    ClipboardCrossfade* fade =
        ClipboardCrossfade::begin(&widget, ClipboardMotionCurve::eased(QEasingCurve::InOutQuad, 180), false);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(ClipboardCrossfade::over(&widget), fade);
    EXPECT_EQ(fade->geometry(), widget.rect());
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(fade->opacity(), 1.0);
    EXPECT_TRUE(testing::waitUntil([&] { return ClipboardCrossfade::over(&widget) == nullptr; }, 2000));
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);

    // Hidden halfway, it ends at once.
    ASSERT_NE(ClipboardCrossfade::begin(&widget, ClipboardMotionCurve::eased(QEasingCurve::InOutQuad, 5000), false),
              nullptr);
    widget.hide();
    EXPECT_EQ(ClipboardCrossfade::over(&widget), nullptr);
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);
}

// A widget comes in through the presence look and paints directly again at rest; it goes
// through it and is told when it has; with reduced motion, or unseen, both are at once.
TEST(ClipboardMotion, APresenceComesAndGoesAndComesOffAtRest)
{
    QWidget window;
    window.resize(300, 200);
    auto* card = new QWidget(&window);
    card->setGeometry(50, 50, 200, 100);
    const ClipboardMotionCurve curve = ClipboardMotionCurve::eased(QEasingCurve::OutQuad, 160);
    EXPECT_EQ(ClipboardPresenceEffect::enter(card, {0, 0.98, {}}, curve, false), nullptr) << "nothing runs unseen";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ClipboardPresenceEffect* effect = ClipboardPresenceEffect::enter(card, {0, 0.98, {}}, curve, false);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(ClipboardPresenceEffect::on(card), effect);
    EXPECT_TRUE(effect->isMoving());
    EXPECT_LT(effect->presence(), 1);
    // Absent, the card is invisible and 98 % of its size about its centre.
    EXPECT_EQ(effect->opacityAt(0), 0.0);
    const QRectF rect(0, 0, 200, 100);
    const QTransform absent = effect->transformAt(0, rect);
    EXPECT_NEAR(absent.mapRect(rect).width(), 196, 1e-9);
    EXPECT_NEAR(absent.map(rect.center()).x(), 100, 1e-9);
    EXPECT_TRUE(effect->transformAt(1, rect).isIdentity());
    ASSERT_TRUE(testing::waitUntil([&] { return card->graphicsEffect() == nullptr; }, 3000));
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&window).isEmpty());

    int gone = 0;
    effect = ClipboardPresenceEffect::leave(card, {0, 0.98, {}}, curve, false, [&] { ++gone; });
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(gone, 0);
    ASSERT_TRUE(testing::waitUntil([&] { return gone == 1; }, 3000));
    EXPECT_EQ(effect->presence(), 0.0);
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&window).isEmpty());
    card->setGraphicsEffect(nullptr);

    // Reduced motion: nothing runs and nothing stays on the card.
    EXPECT_EQ(ClipboardPresenceEffect::enter(card, {}, curve, true), nullptr);
    EXPECT_EQ(card->graphicsEffect(), nullptr);
    EXPECT_EQ(ClipboardPresenceEffect::leave(card, {}, curve, true, [&] { ++gone; }), nullptr);
    EXPECT_EQ(gone, 2) << "gone at once";

    // Hidden halfway, a move ends at its end and the look comes off.
    ASSERT_NE(ClipboardPresenceEffect::enter(card, {0, 1, {40, 0}}, ClipboardMotionCurve::standard(), false), nullptr);
    card->hide();
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return card->graphicsEffect() == nullptr; }, 3000));
}

// A widget that carries an effect of its own (a fading empty state, a guide card) inside
// one under the presence look reaches the screen at every presence: fully there (a leave's
// first frame), on the way, and past full on a spring. The test main fails the test on the
// painting faults that lose its frame.
TEST(ClipboardMotion, APresencePaintsAWidgetInsideThatCarriesAnEffectOfItsOwn)
{
    for (const double presence : {1.0, 0.5, 1.03}) {
        SCOPED_TRACE(presence);
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::black));
        window.resize(300, 200);
        auto* card = new QWidget(&window);
        card->setGeometry(50, 50, 200, 100);
        auto* inner = new QWidget(card);
        inner->setGeometry(50, 25, 100, 50);
        inner->setAutoFillBackground(true);
        inner->setPalette(QPalette(Qt::red));
        auto* innerLook = new QGraphicsOpacityEffect(inner);
        innerLook->setOpacity(0.5);
        inner->setGraphicsEffect(innerLook);
        auto* look = new ClipboardPresenceEffect({0, 0.98, {}}, card);
        look->setPresence(presence);
        card->setGraphicsEffect(look);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.repaint();
        // What reached the window, not a fresh rendering of it.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        const QColor middle = shown.pixelColor(inner->mapTo(&window, inner->rect().center()));
        // Half the red, at the opacity the look gives the card at that presence.
        EXPECT_NEAR(middle.red(), 127.5 * look->opacityAt(presence), 3) << "the inner widget's frame was lost";
        EXPECT_EQ(middle.green(), 0);
    }
}

// "Copied ✓" rolls in on the copied feedback's spring (passing its end a little) and
// "Copy" back on the standard curve; with reduced motion the pill changes at once.
TEST(ClipboardMotion, ACopyPillRollsOverOnItsSpringAndRests)
{
    EXPECT_EQ(ClipboardCopyPill::copiedSpring().springOrNone(), std::optional(ClipboardSpring{0.3, 0.7}));
    EXPECT_EQ(ClipboardCopyPill::uncopiedCurve(), ClipboardMotionCurve::standard());
    QWidget window;
    auto* environment = new ClipboardAppearanceEnvironment(&window);
    auto* pill = new ClipboardCopyPill(false, &window);
    window.resize(200, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    pill->setCopied(true);
    EXPECT_TRUE(pill->isCopied());
    EXPECT_EQ(pill->text(), QStringLiteral("Copied ✓"));
    ASSERT_TRUE(pill->isMoving());
    EXPECT_LT(pill->progress(), 1);
    double furthest = 0;
    EXPECT_TRUE(testing::waitUntil([&] {
        furthest = std::max(furthest, pill->progress());
        return !pill->isMoving();
    }, 3000));
    EXPECT_GT(furthest, 1.0);
    EXPECT_EQ(pill->progress(), 1.0);
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&window).isEmpty());

    pill->setCopied(false);
    EXPECT_TRUE(pill->isMoving());
    EXPECT_TRUE(testing::waitUntil([&] { return !pill->isMoving(); }, 3000));
    EXPECT_EQ(pill->text(), QStringLiteral("Copy"));

    ClipboardAppearanceEnvironment::Values values = environment->values();
    values.reduceMotion = true;
    environment->setValues(values);
    pill->setCopied(true);
    EXPECT_FALSE(pill->isMoving());
    EXPECT_EQ(pill->progress(), 1.0);
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);
}

} // namespace
} // namespace kelmar
