/*
 * Checks the onboarding page sequence without any widgets: the five page keys with their title,
 * body and symbol keys, how advance, back and skip move the page index between 0 and 4, and when
 * finishRequested fires. All page state sits in one ClipboardOnboardingNavigation object, and the
 * step text is derived from its index and a ClipboardLanguage passed in on each call.
 */
#include "onboarding/clipboard_onboarding_navigation.h"
#include "support/qstring_printer.h"

#include "translations/clipboard_language.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Each index from 0 to 4 picks one entry from every list. The title key is the page key itself,
// but body keys differ: page 1 is "setup" while its body key is "captureBody".
TEST(ClipboardOnboardingNavigation, PagesHaveTheirTextKeysAndSymbols)
{
    const QStringList expected{"welcome", "setup", "copy", "menu", "backup"};
    EXPECT_EQ(ClipboardOnboardingNavigation::pages(), expected);
    const QStringList bodies{"welcomeBody", "captureBody", "copyBody", "menuBody", "backupBody"};
    const QStringList symbols{"doc.on.clipboard.fill", "folder.badge.gearshape", "doc.on.clipboard",
                              "menubar.dock.rectangle", "icloud.and.arrow.up.fill"};
    for (int page = 0; page < 5; ++page) {
        EXPECT_EQ(ClipboardOnboardingNavigation::titleKey(page), expected[page]);
        EXPECT_EQ(ClipboardOnboardingNavigation::bodyKey(page), bodies[page]);
        EXPECT_EQ(ClipboardOnboardingNavigation::heroSymbol(page), symbols[page]);
    }
}

TEST(ClipboardOnboardingNavigation, NextAndBackWalkThePagesWithinRange)
{
    ClipboardOnboardingNavigation navigation;
    int finishes = 0;
    QObject::connect(&navigation, &ClipboardOnboardingNavigation::finishRequested, [&] { ++finishes; });
    const ClipboardLanguage english(ClipboardLanguage::english);

    EXPECT_EQ(navigation.page(), 0);
    EXPECT_FALSE(navigation.showsBack());
    EXPECT_EQ(navigation.stepText(english), QStringLiteral("Step 1 / 5"));
    // Back on the first page does nothing, so the index stays at 0 instead of going negative.
    navigation.back();
    EXPECT_EQ(navigation.page(), 0);

    for (int expected = 1; expected <= 4; ++expected) {
        EXPECT_EQ(navigation.mainButtonKey(), QStringLiteral("next"));
        navigation.advance();
        EXPECT_EQ(navigation.page(), expected);
        EXPECT_TRUE(navigation.showsBack());
    }
    EXPECT_TRUE(navigation.isLastPage());
    EXPECT_EQ(navigation.mainButtonKey(), QStringLiteral("finish"));
    EXPECT_EQ(navigation.stepText(english), QStringLiteral("Step 5 / 5"));
    EXPECT_EQ(finishes, 0);

    // On the last page, advance emits finishRequested once and leaves the index at 4 rather than
    // moving past the end.
    navigation.advance(); // Get Started
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(navigation.page(), 4);

    // Two backs from 4 land on index 2, which reads as step 3 because stepText counts from 1. The
    // same index gives the German wording when a German language is passed in.
    navigation.back();
    navigation.back();
    EXPECT_EQ(navigation.page(), 2);
    EXPECT_EQ(navigation.stepText(ClipboardLanguage(ClipboardLanguage::german)), QStringLiteral("Schritt 3 / 5"));
}

// For each start page, skip emits finishRequested exactly once and no pageChanged. The signals are
// connected only after walking forward, so those advances are not counted.
TEST(ClipboardOnboardingNavigation, SkipFinishesOnAnyPageWithoutMoving)
{
    for (int start = 0; start < 5; ++start) {
        ClipboardOnboardingNavigation navigation;
        for (int i = 0; i < start; ++i)
            navigation.advance();
        int finishes = 0;
        int moves = 0;
        QObject::connect(&navigation, &ClipboardOnboardingNavigation::finishRequested, [&] { ++finishes; });
        QObject::connect(&navigation, &ClipboardOnboardingNavigation::pageChanged, [&] { ++moves; });
        navigation.skip();
        EXPECT_EQ(finishes, 1) << start;
        EXPECT_EQ(moves, 0) << start;
        EXPECT_EQ(navigation.page(), start);
    }
}

} // namespace
} // namespace kelmar
