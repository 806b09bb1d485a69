#include "appearance/clipboard_letter_spacing.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Tracked-out labels keep the letters of joining and hanging scripts together, in every
// language whose labels are written in one.
TEST(LetterSpacing, OnlyScriptsWhoseLettersStandAloneAreTrackedOut)
{
    struct Case {
        const char* text;
        bool tracked;
    };
    const Case cases[] = {
        {"PINNED", true},
        {"ANGEHEFTET", true},
        {"ЗАКРЕПЛЕНО", true},
        {"ΚΑΡΦΙΤΣΩΜΕΝΑ", true},
        {"固定済み", true},
        {"고정됨", true},
        {"42", true},
        {"", true},
        {"المثبّتة في الأعلى", false},
        {"پن کیے گئے", false},
        {"पिन किए गए", false},
        {"পিন করা", false},
        {"ปักหมุด", false},
        {"TEXT · النص", false},
    };
    for (const Case& each : cases) {
        const QString text = QString::fromUtf8(each.text);
        SCOPED_TRACE(each.text);
        EXPECT_EQ(trackingSuitsText(text), each.tracked);
        const QFont font = trackedFont(QFont(), 1.1, text);
        // Kept in 1/64 pixels.
        EXPECT_NEAR(font.letterSpacing(), each.tracked ? 1.1 : 0.0, 1.0 / 64);
    }
}

} // namespace
} // namespace kelmar
