// The in-window modal comes and goes in 0.16 s, easing out: the backdrop fades and the
// card grows from (or shrinks to) 98 % as it fades; at rest the card paints directly and
// nothing runs; with reduced motion it is there, or gone, at once.
#include "widgets/clipboard_in_window_modal.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_motion_census.h"
#include "appearance/clipboard_presence_effect.h"

#include "support/wait_until.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

class InWindowModalMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(900, 620);
        environment = new ClipboardAppearanceEnvironment(&host);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void reduceMotion(bool reduce)
    {
        ClipboardAppearanceEnvironment::Values values = environment->values();
        values.reduceMotion = reduce;
        environment->setValues(values);
    }
    ClipboardInWindowModal* open()
    {
        auto* card = new QWidget;
        card->resize(400, 300);
        auto* modal = new ClipboardInWindowModal([] {}, card, &host);
        modal->enter();
        return modal;
    }

    QWidget host;
    ClipboardAppearanceEnvironment* environment = nullptr;
};

TEST_F(InWindowModalMotionTest, ItGrowsInAsItFadesAndRestsAtFullSize)
{
    ClipboardInWindowModal* modal = open();
    ASSERT_TRUE(modal->isMoving());
    EXPECT_LT(modal->presence(), 1);
    const ClipboardPresenceEffect* look = ClipboardPresenceEffect::on(modal->content());
    ASSERT_NE(look, nullptr);
    // Absent, the card is invisible and 98 % of its size about its centre.
    const QRectF card(modal->cardRect());
    EXPECT_EQ(look->opacityAt(0), 0.0);
    const QRectF small = look->transformAt(0, card).mapRect(card);
    EXPECT_NEAR(small.width(), card.width() * ClipboardInWindowModal::absentScale, 1e-6);
    EXPECT_NEAR(small.center().x(), card.center().x(), 1e-6);
    EXPECT_NEAR(small.center().y(), card.center().y(), 1e-6);

    ASSERT_TRUE(testing::waitUntil([&] { return !modal->isMoving(); }, 3000));
    EXPECT_EQ(modal->presence(), 1.0);
    // At rest the backdrop dims the window by 30 %.
    const QImage shown = host.grab().toImage();
    const QColor corner = shown.pixelColor(4, 4);
    const QColor under = QColor(host.palette().color(QPalette::Window));
    EXPECT_NEAR(corner.valueF(), under.valueF() * (1 - ClipboardInWindowModal::backdropOpacity), 0.02);
    EXPECT_EQ(modal->content()->graphicsEffect(), nullptr) << "at rest the card paints directly";
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&host).isEmpty());

    // Going: it shrinks back as it fades, and is gone at the end, once.
    int gone = 0;
    modal->leave([&] { ++gone; });
    EXPECT_TRUE(modal->isMoving());
    EXPECT_NE(ClipboardPresenceEffect::on(modal->content()), nullptr);
    EXPECT_EQ(gone, 0);
    ASSERT_TRUE(testing::waitUntil([&] { return gone == 1; }, 3000));
    EXPECT_EQ(modal->presence(), 0.0);
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(&host).isEmpty());
    delete modal;
}

TEST_F(InWindowModalMotionTest, ReducedMotionShowsAndRemovesItAtOnce)
{
    reduceMotion(true);
    ClipboardInWindowModal* modal = open();
    EXPECT_FALSE(modal->isMoving());
    EXPECT_EQ(modal->presence(), 1.0);
    EXPECT_EQ(modal->content()->graphicsEffect(), nullptr);
    int gone = 0;
    modal->leave([&] { ++gone; });
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);
    delete modal;
}

// A window put away while the modal comes ends the move at once: nothing runs unseen.
TEST_F(InWindowModalMotionTest, HidingEndsTheMove)
{
    ClipboardInWindowModal* modal = open();
    ASSERT_TRUE(modal->isMoving());
    host.hide();
    EXPECT_FALSE(modal->isMoving());
    EXPECT_EQ(modal->presence(), 1.0);
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);
    delete modal;
}

} // namespace
} // namespace kelmar
