/*
 * Tests contrast ratios between colours and the readable() adjustment. readable() returns a colour
 * that reaches a minimum ratio against every background it is given.
 */
#include "appearance/clipboard_contrast.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(ClipboardContrastTest, RatiosOfKnownPairs)
{
    // These are the two ends of the scale: black on white is the largest ratio, 21:1, and a colour
    // on itself is 1:1.
    EXPECT_NEAR(ClipboardContrast::ratio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ClipboardContrast::ratio(Qt::white, Qt::white), 1.0, 0.001);
    // #767676 is the lightest grey that still reaches 4.5:1 on white.
    EXPECT_GE(ClipboardContrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white), 4.5);
    EXPECT_LT(ClipboardContrast::ratio(QColor(0x77, 0x77, 0x77), Qt::white), 4.5);
    // A translucent colour counts as what it shows over the background.
    EXPECT_NEAR(ClipboardContrast::ratio(QColor(0, 0, 0, 0), Qt::white), 1.0, 0.001);
}

TEST(ClipboardContrastTest, ReadableKeepsWhatReadsAndStrengthensWhatDoesNot)
{
    // Each case gives the backgrounds the result must read against, the ratio it must reach, and
    // whether readable() must return the colour untouched.
    struct Case {
        const char* name;
        QColor color;
        QList<QColor> backgrounds;
        double minimum;
        bool unchanged;
    };
    const QColor darkGrey(0x1C, 0x1C, 0x1C);
    const QColor paleBlue(0xD7, 0xDE, 0xE4);
    const std::vector<Case> cases = {
        {"white text on dark grey", QColor(0xF5, 0xF5, 0xF7), {darkGrey}, 4.5, true},
        {"faint white on dark grey", QColor(245, 245, 247, 90), {darkGrey}, 4.5, false},
        {"faint navy on pale blue", QColor(0x19, 0x2B, 0x3D, 158), {paleBlue}, 5.0, false},
        {"orange symbol on near white", QColor(0xFF, 0x95, 0x00), {QColor(0xEF, 0xEF, 0xF2)}, 3.0, false},
        {"teal on light and on pale blue", QColor(0x1E, 0x96, 0xAF), {QColor(0xF5, 0xF5, 0xF7), paleBlue}, 4.5, false},
        {"light grey on a dark and a light background", QColor(0xA0, 0xA0, 0xA0), {darkGrey, Qt::white}, 2.0, true},
    };
    // Every result must meet the minimum on each of its backgrounds. A colour that already reads
    // must come back bit for bit, and one that does not must change.
    for (const Case& each : cases) {
        const QColor result = ClipboardContrast::readable(each.color, each.backgrounds, each.minimum);
        for (const QColor& background : each.backgrounds)
            EXPECT_GE(ClipboardContrast::ratio(result, background), each.minimum) << each.name;
        if (each.unchanged) {
            EXPECT_EQ(result.rgba(), each.color.rgba()) << each.name;
        } else {
            EXPECT_NE(result.rgba(), each.color.rgba()) << each.name;
        }
    }
    // Only as much as needed: a faint colour is first drawn more opaque, keeping its hue.
    const QColor faint = ClipboardContrast::readable(QColor(245, 245, 247, 90), {darkGrey}, 4.5);
    // The RGB stays the same and alpha stays below 255, so only the opacity was raised, and not
    // all the way to opaque.
    EXPECT_EQ(faint.rgb(), QColor(245, 245, 247).rgb());
    EXPECT_LT(faint.alpha(), 255);
}

} // namespace
} // namespace kelmar
