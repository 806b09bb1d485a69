#include "onboarding/onboarding_tilt.h"

#include "onboarding/onboarding_perspective.h"
#include "onboarding/onboarding_tilt_effect.h"

#include "appearance/clipboard_motion_census.h"
#include "appearance/clipboard_spring.h"

#include <QAnimationDriver>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

namespace kelmar {
namespace {

OnboardingTilt hovering(QPointF at, QSizeF size = {200, 100})
{
    OnboardingTilt tilt;
    tilt.size = size;
    tilt.pointerMoved(at);
    return tilt;
}

TEST(OnboardingTilt, AnglesFollowThePointer)
{
    struct Case {
        QPointF at;
        double aboutHorizontal;
        double aboutVertical;
    };
    const Case cases[] = {
        {{100, 0}, 2.5, 0},    // top edge
        {{100, 100}, -2.5, 0}, // bottom edge
        {{0, 50}, 0, -3},      // leading edge
        {{200, 50}, 0, 3},     // trailing edge
        {{100, 50}, 0, 0},     // centre
        {{50, 25}, 1.25, -1.5},
    };
    for (const Case& c : cases) {
        const OnboardingTilt tilt = hovering(c.at);
        EXPECT_NEAR(tilt.angles().aboutHorizontal, c.aboutHorizontal, 1e-9) << c.at.x() << "," << c.at.y();
        EXPECT_NEAR(tilt.angles().aboutVertical, c.aboutVertical, 1e-9) << c.at.x() << "," << c.at.y();
        EXPECT_DOUBLE_EQ(tilt.scale(), 1.012);
    }
}

TEST(OnboardingTilt, AnUnmeasuredOrFlatCardDoesNotLean)
{
    for (QSizeF size : {QSizeF(0, 0), QSizeF(0, 80), QSizeF(200, 0)}) {
        const OnboardingTilt tilt = hovering({10, 10}, size);
        EXPECT_EQ(tilt.angles(), OnboardingTilt::Angles{}) << size.width() << "x" << size.height();
        EXPECT_DOUBLE_EQ(tilt.scale(), 1.012);
        EXPECT_EQ(tilt.currentBorderOpacity(), 0.42);
        EXPECT_TRUE(std::isfinite(tilt.transform().m11()));
    }
}

TEST(OnboardingTilt, TiltOffOrReducedMotionIgnoresThePointer)
{
    for (bool reduce : {false, true}) {
        OnboardingTilt tilt;
        tilt.size = {200, 100};
        tilt.reduceMotion = reduce;
        tilt.tiltEnabled = reduce; // one of the two switches is off
        EXPECT_FALSE(tilt.pointerMoved({10, 10}));
        EXPECT_FALSE(tilt.hovering);
        EXPECT_EQ(tilt.angles(), OnboardingTilt::Angles{});
        EXPECT_EQ(tilt.scale(), 1.0);
        EXPECT_EQ(tilt.currentBorderOpacity(), 0.0);
        EXPECT_EQ(tilt.sheenOffset(), -200.0);
        EXPECT_TRUE(tilt.transform().isIdentity());
    }
}

TEST(OnboardingTilt, ReducedMotionWhileHoveringDropsTheTiltButKeepsTheBorder)
{
    OnboardingTilt tilt = hovering({180, 20});
    tilt.reduceMotion = true;
    EXPECT_FALSE(tilt.pointerLeft());
    EXPECT_TRUE(tilt.hovering);
    EXPECT_EQ(tilt.angles(), OnboardingTilt::Angles{});
    EXPECT_EQ(tilt.scale(), 1.0);
    EXPECT_EQ(tilt.currentBorderOpacity(), 0.42);
    EXPECT_EQ(tilt.sheenOffset(), 80.0);
}

TEST(OnboardingTilt, LeavingKeepsTheLastPosition)
{
    OnboardingTilt tilt = hovering({150, 40});
    EXPECT_TRUE(tilt.pointerLeft());
    EXPECT_FALSE(tilt.hovering);
    EXPECT_EQ(tilt.location, QPointF(150, 40));
    EXPECT_TRUE(tilt.pointerMoved({20, 30}));
    EXPECT_EQ(tilt.location, QPointF(20, 30));
}

// The projected card leans in perspective: the side under the pointer moves away
// (shorter), the opposite side comes closer (longer), the centre stays put.
TEST(OnboardingTilt, TheTransformIsAPerspectiveTurnAboutTheCentre)
{
    const OnboardingTilt right = hovering({200, 50});
    const QTransform leanRight = right.transform();
    EXPECT_TRUE(leanRight.type() == QTransform::TxProject);
    const double rightEdge = leanRight.map(QPointF(200, 100)).y() - leanRight.map(QPointF(200, 0)).y();
    const double leftEdge = leanRight.map(QPointF(0, 100)).y() - leanRight.map(QPointF(0, 0)).y();
    EXPECT_LT(rightEdge, leftEdge);
    const QPointF centre = leanRight.map(QPointF(100, 50));
    EXPECT_NEAR(centre.x(), 100, 1e-9);
    EXPECT_NEAR(centre.y(), 50, 1e-9);

    const QTransform leanUp = hovering({100, 0}).transform();
    const double topEdge = leanUp.map(QPointF(200, 0)).x() - leanUp.map(QPointF(0, 0)).x();
    const double bottomEdge = leanUp.map(QPointF(200, 100)).x() - leanUp.map(QPointF(0, 100)).x();
    EXPECT_LT(topEdge, bottomEdge);

    // At the start of the spring the card is still flat.
    EXPECT_TRUE(right.transform(0).isIdentity());
}

// Entering and leaving spring the card into and out of its lean on the tilt's spring
// (response 0.32 s, damping 0.72), passing the lean a little; at rest nothing runs. With
// reduced motion the pointer is ignored and nothing starts.
TEST(OnboardingTilt, TheCardSpringsIntoItsLeanAndBack)
{
    EXPECT_EQ(OnboardingTiltEffect::spring().springOrNone(), std::optional(ClipboardSpring{0.32, 0.72}));
    QWidget card;
    card.resize(200, 100);
    auto* effect = OnboardingTiltEffect::attach(&card, Qt::blue, false, true);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));

    effect->pointerMoved({180, 20});
    EXPECT_TRUE(effect->isMoving());
    EXPECT_LT(effect->progress(), 1);
    double furthest = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        furthest = std::max(furthest, effect->progress());
        return !effect->isMoving();
    }, 3000));
    EXPECT_GT(furthest, 1.0) << "the spring passes the lean a little";
    EXPECT_EQ(effect->progress(), 1.0);
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&card).isEmpty());

    effect->pointerLeft();
    EXPECT_TRUE(effect->isMoving());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !effect->isMoving(); }, 3000));
    EXPECT_EQ(effect->progress(), 0.0);

    QWidget still;
    still.resize(200, 100);
    auto* calm = OnboardingTiltEffect::attach(&still, Qt::blue, true, true);
    still.show();
    calm->pointerMoved({180, 20});
    EXPECT_FALSE(calm->isMoving());
    EXPECT_EQ(calm->progress(), 0.0);
}

// An animation clock that moves only when told: a frame part way through a spring is
// pictured at the same point of it on any machine.
class SteppedAnimationClock final : public QAnimationDriver {
public:
    void step(int milliseconds)
    {
        // An animation started joins the clock on the event loop's next turn.
        QCoreApplication::processEvents();
        elapsed_ += milliseconds;
        advance();
    }
    qint64 elapsed() const override { return elapsed_; }

private:
    qint64 elapsed_ = 0;
};

// A plain dark card, so that only the sheen lightens its inside.
class PlainCard final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(40, 40, 40)); }
};

// How much the sheen lightens the inside of the card (its edge and border left out).
int sheenLight(const QImage& picture)
{
    int lightest = 0;
    for (int y = 8; y < picture.height() - 8; ++y)
        for (int x = 8; x < picture.width() - 8; ++x)
            lightest = std::max(lightest, qGray(picture.pixel(x, y)) - 40);
    return lightest;
}

// The sheen comes in with the lean and the growth, on their spring: part way into the
// hover it is part way across and part way up; it is whole once the card leans. Leaving,
// it goes back the same way. (It used to jump in at once and out at once.)
TEST(OnboardingTilt, TheSheenComesAndGoesOnTheSpringOfTheHover)
{
    const OnboardingTilt tilt = hovering({180, 20});
    EXPECT_DOUBLE_EQ(tilt.sheenOffset(0), -200.0);
    EXPECT_DOUBLE_EQ(tilt.sheenOffset(1), 80.0);
    EXPECT_DOUBLE_EQ(tilt.sheenOffset(0.5), -60.0);
    EXPECT_DOUBLE_EQ(tilt.sheenOpacityAt(0), 0.0);
    EXPECT_DOUBLE_EQ(tilt.sheenOpacityAt(0.5), 0.07);
    EXPECT_DOUBLE_EQ(tilt.sheenOpacityAt(1.1), 0.14);

    SteppedAnimationClock clock;
    clock.install();
    PlainCard card;
    card.resize(300, 160);
    auto* effect = OnboardingTiltEffect::attach(&card, Qt::blue, false, true);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // At the centre: no lean, and the sheen whole over the card's leading half.
    effect->pointerMoved({150, 80});
    // Part way in.
    for (int step = 0; step < 200 && effect->progress() < 0.5; ++step)
        clock.step(2);
    const double partWay = effect->progress();
    const int partLight = sheenLight(card.grab().toImage());
    for (int step = 0; step < 500 && effect->isMoving(); ++step)
        clock.step(16);
    ASSERT_FALSE(effect->isMoving());
    const int wholeLight = sheenLight(card.grab().toImage());
    // Part way out.
    effect->pointerLeft();
    for (int step = 0; step < 200 && effect->progress() > 0.55; ++step)
        clock.step(2);
    const int leavingLight = sheenLight(card.grab().toImage());
    for (int step = 0; step < 500 && effect->isMoving(); ++step)
        clock.step(16);
    const int restLight = sheenLight(card.grab().toImage());
    clock.uninstall();

    EXPECT_GT(wholeLight, 20) << "the sheen shows while the card leans";
    ASSERT_LT(partWay, 0.65);
    // Half way its band is still sliding in from off the card, and faint.
    EXPECT_LT(partLight, wholeLight / 2) << "part way in (" << partWay << ") the sheen shows whole";
    EXPECT_LT(leavingLight, wholeLight / 2) << "part way out the sheen still shows whole";
    EXPECT_EQ(restLight, 0) << "at rest no sheen";
}

TEST(OnboardingPerspective, ATurnWithoutPerspectiveIsAFlatProjection)
{
    // 60° about the horizontal axis halves heights, seen from afar.
    const auto turn = OnboardingPerspective::rotation(1, 0, 0, 60);
    const QTransform flat = OnboardingPerspective::projection(turn, {100, 100}, {50, 50}, 0);
    EXPECT_NEAR(flat.map(QPointF(50, 0)).y(), 25, 1e-9);
    EXPECT_NEAR(flat.map(QPointF(0, 50)).x(), 0, 1e-9);
    EXPECT_TRUE(OnboardingPerspective::projection(OnboardingPerspective::rotation(0, 0, 0, 30), {10, 10}, {}, 1)
                    .isIdentity());
    // Combining turns about one axis adds their angles.
    const auto twice = OnboardingPerspective::combined(OnboardingPerspective::rotation(0, 1, 0, 20),
                                                       OnboardingPerspective::rotation(0, 1, 0, 40));
    const auto once = OnboardingPerspective::rotation(0, 1, 0, 60);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(twice[i], once[i], 1e-12);
}

// A lean that reaches past the room is shrunk about the card's centre until it fits;
// one that fits stays as it is.
TEST(OnboardingTilt, ALeanIsFittedIntoTheRoomItHas)
{
    const QSizeF size(400, 120);
    const QRectF card(QPointF(0, 0), size);
    struct Case {
        const char* name;
        OnboardingTilt::Angles angles;
        double scale;
        QRectF room;
        bool unchanged;
    };
    const Case cases[] = {
        {"at rest", {0, 0}, 1.0, card, true},
        {"grown, room around it", {2.5, 3}, 1.012, card.adjusted(-20, -20, 20, 20), true},
        {"grown, room exactly the card", {0, 0}, 1.012, card, false},
        {"leaning toward the trailing edge", {0, 3}, 1.012, card, false},
        {"leaning toward the top leading corner", {2.5, -3}, 1.012, card, false},
        {"room only at the top", {2.5, 3}, 1.012, card.adjusted(0, -30, 0, 0), false},
    };
    for (const Case& c : cases) {
        const QTransform lean = OnboardingTilt::leaning(c.angles, c.scale, size);
        const QTransform fitted = OnboardingTiltEffect::fitted(lean, size, c.room);
        const QRectF placed = fitted.mapRect(card);
        EXPECT_TRUE(c.room.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(placed)) << c.name;
        EXPECT_EQ(fitted == lean, c.unchanged) << c.name;
        // Fitted, the card is still as large as the room allows on its tightest side.
        EXPECT_GT(placed.width(), size.width() * 0.95) << c.name;
    }
}

// A card taller or wider than the room its parents show (a long form in a scrolled
// page) is drawn at its own size, never shrunk to fit: its texts stay sharp and a
// click lands on the field drawn under the pointer.
TEST(OnboardingTilt, ACardLargerThanItsRoomIsNeverDrawnSmallerThanItIs)
{
    const QSizeF size(400, 620);
    const QRectF card(QPointF(0, 0), size);
    struct Case {
        const char* name;
        OnboardingTilt::Angles angles;
        double scale;
        QRectF room;
    };
    const Case cases[] = {
        {"at rest, room shorter than the card", {0, 0}, 1.0, QRectF(0, 120, 400, 360)},
        {"at rest, scrolled to its end", {0, 0}, 1.0, QRectF(0, 300, 400, 320)},
        {"grown, room narrower and shorter", {0, 0}, 1.012, QRectF(10, 50, 380, 300)},
        {"grown, room wider but shorter", {0, 0}, 1.012, QRectF(-20, 100, 440, 300)},
    };
    for (const Case& c : cases) {
        const QTransform lean = OnboardingTilt::leaning(c.angles, c.scale, size);
        const QRectF placed = OnboardingTiltEffect::fitted(lean, size, c.room).mapRect(card);
        EXPECT_GE(placed.width(), size.width() - 1e-6) << c.name;
        EXPECT_GE(placed.height(), size.height() - 1e-6) << c.name;
        if (c.scale == 1.0 && c.angles.aboutHorizontal == 0 && c.angles.aboutVertical == 0) {
            EXPECT_TRUE(OnboardingTiltEffect::fitted(lean, size, c.room).isIdentity()) << c.name;
        }
    }
}

} // namespace
} // namespace kelmar
