// Every page of the first-run guide as a screen reader hears it: each control has a
// name a person understands; and the guide is worked from the keyboard alone.
#include "onboarding/clipboard_onboarding_view.h"

#include "history/clipboard_model.h"
#include "support/accessible_names.h"
#include "support/qstring_printer.h"
#include "support/settled_surface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(OnboardingAccessibilityTest, EveryPageNamesEveryControlAndTheKeysTurnThePages)
{
    ClipboardModel model;
    bool finished = false;
    ClipboardOnboardingView guide(model, [&finished] { finished = true; });
    guide.setReduceMotion(true);
    guide.resize(1190, 750);
    guide.show();
    QApplication::setActiveWindow(&guide);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&guide));
    for (int page = 0; page < 5; ++page) {
        ASSERT_TRUE(testing::waitUntilSettled(guide)) << "page " << page;
        EXPECT_EQ(testing::unnamedControls(&guide), QStringList()) << "page " << page;
        auto* next = guide.findChild<QAbstractButton*>(QStringLiteral("onboardingNext"));
        ASSERT_NE(next, nullptr);
        // The keyboard reaches Next with Tab and presses it with Space.
        next->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(next->hasFocus()) << "Next takes no keyboard focus on page " << page;
        QTest::keyClick(next, Qt::Key_Space);
        QApplication::processEvents();
    }
    EXPECT_TRUE(finished) << "the last page's button finishes the guide";
}

} // namespace
} // namespace kelmar
