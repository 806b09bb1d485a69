/*
 * Tests the hex colour helpers: normalizing typed text, reading components, blending, writing a
 * colour back as hex, and judging lightness. The normalizing cases are parameterized, and each one
 * prints as its quoted input so a failure names the text.
 */
#include "appearance/clipboard_hex_color.h"

#include "support/qstring_printer.h"
#include "support/printable_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelmar {
namespace {

struct NormalizeCase {
    const char* text;
    // An empty optional means the text must be rejected.
    std::optional<const char*> normalized;
};

void PrintTo(const NormalizeCase& example, std::ostream* out)
{
    // Only the input text is printed, quoted, to name the case in test output.
    testing::printQuoted(example.text, out);
}

class HexNormalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(HexNormalize, AcceptsThreeSixOrEightDigitsWithOneOptionalHash)
{
    const auto& example = GetParam();
    const auto result = ClipboardHexColor::normalized(QString::fromUtf8(example.text));
    if (example.normalized)
        EXPECT_EQ(result, QString::fromUtf8(*example.normalized)) << example.text;
    else
        EXPECT_EQ(result, std::nullopt) << example.text;
}

// The cases cover trimmed white space, upper-case output, three digits expanded to six, five and
// seven digits, a doubled hash, a 0x prefix, full-width letters and a non-hex G.
INSTANTIATE_TEST_SUITE_P(Examples, HexNormalize,
                         ::testing::Values(NormalizeCase{" #abc \n", "AABBCC"}, NormalizeCase{"12345", std::nullopt},
                                           NormalizeCase{"##abc", std::nullopt}, NormalizeCase{"12G456", std::nullopt},
                                           NormalizeCase{"1234abcd", "1234ABCD"}, NormalizeCase{"a855f7", "A855F7"},
                                           NormalizeCase{"", std::nullopt}, NormalizeCase{"#", std::nullopt},
                                           NormalizeCase{"0x1234", std::nullopt}, NormalizeCase{"ＡＢＣ", std::nullopt},
                                           NormalizeCase{"1234567", std::nullopt}));

TEST(HexColor, ComponentsReadAlphaFromTheLastTwoOfEightDigits)
{
    // The trailing 80 gives alpha 128/255. Unreadable text reads as opaque black, and #0f0 expands
    // to pure green.
    EXPECT_EQ(ClipboardHexColor::components("FF000080"), (ClipboardHexColor::Components{1, 0, 0, 128.0 / 255.0}));
    EXPECT_EQ(ClipboardHexColor::components("not hex"), (ClipboardHexColor::Components{0, 0, 0, 1}));
    EXPECT_EQ(ClipboardHexColor::components("#0f0"), (ClipboardHexColor::Components{0, 1, 0, 1}));
}

TEST(HexColor, BlendRoundsHalvesUpAndIgnoresAlpha)
{
    // Halfway from 00 to FF is 127.5, which rounds up to 128, written 80.
    EXPECT_EQ(ClipboardHexColor::blend("000000", "FFFFFF", 0.5), QStringLiteral("808080"));
    EXPECT_EQ(ClipboardHexColor::blend("12AB34", "FFFFFF", 0), QStringLiteral("12AB34"));
    EXPECT_EQ(ClipboardHexColor::blend("12AB34", "FFFFFF", 1), QStringLiteral("FFFFFF"));
    // The alpha digits of FF000000 are dropped, and the unreadable second colour counts as black,
    // so red halves to 80.
    EXPECT_EQ(ClipboardHexColor::blend("FF000000", "zz", 0.5), QStringLiteral("800000"));
    // The surface moved 30 % towards the accent, as user themes derive their border.
    EXPECT_EQ(ClipboardHexColor::blend("17212C", "A855F7", 0.3), QStringLiteral("423169"));
}

TEST(HexColor, StringWritesAlphaOnlyBelowFullOpacity)
{
    EXPECT_EQ(ClipboardHexColor::string(QColor(0x12, 0xAB, 0x34)), QStringLiteral("12AB34"));
    QColor half(255, 0, 0);
    half.setAlphaF(0.5f);
    EXPECT_EQ(ClipboardHexColor::string(half), QStringLiteral("FF000080"));
    // An invalid QColor writes as opaque black, and a red specified in HSV still writes as FF0000.
    EXPECT_EQ(ClipboardHexColor::string(QColor()), QStringLiteral("000000"));
    EXPECT_EQ(ClipboardHexColor::string(QColor::fromHsvF(0, 1, 1)), QStringLiteral("FF0000"));
    // The CC alpha is below full opacity, so reading the text and writing it back keeps all eight
    // digits.
    EXPECT_EQ(ClipboardHexColor::string(ClipboardHexColor::color("A855F7CC")), QStringLiteral("A855F7CC"));
}

TEST(HexColor, LuminanceDecidesWhatCountsAsLight)
{
    EXPECT_TRUE(ClipboardHexColor::isLight("FFFFFF"));
    EXPECT_FALSE(ClipboardHexColor::isLight("202124"));
    // 0.7152 for pure green exceeds 0.6; pure red (0.2126) does not.
    EXPECT_TRUE(ClipboardHexColor::isLight("00FF00"));
    EXPECT_FALSE(ClipboardHexColor::isLight("FF0000"));
    // Text that does not parse is never light, just as components() reads it as black.
    EXPECT_FALSE(ClipboardHexColor::isLight("garbage"));
}

} // namespace
} // namespace kelmar
