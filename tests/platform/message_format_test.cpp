/*
 * Checks that formatPlaceholders finds the printf-style placeholders of a message, each with its
 * offset, length, optional argument number and conversion. It also checks that englishMessage and
 * KELMAR_MESSAGE fill those placeholders with the given arguments as plain English text.
 */
#include "platform/message_format.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(MessageFormat, FindsPlainAndNumberedPlaceholders)
{
    const auto found = formatPlaceholders(u"Saved %@ • %lld of %2$d items at %f%% or %x");
    ASSERT_EQ(found.size(), 4);
    // Offsets count UTF-16 units, and the bullet counts as one. So "%@" starts at 6, "%lld" at 11
    // and "%2$d" at 19. Neither "%%" nor "%x" is among the four found.
    EXPECT_EQ(found[0], (FormatPlaceholder{6, 2, std::nullopt, QStringLiteral("@")}));
    EXPECT_EQ(found[1], (FormatPlaceholder{11, 4, std::nullopt, QStringLiteral("lld")}));
    EXPECT_EQ(found[2], (FormatPlaceholder{19, 4, 2, QStringLiteral("d")}));
    EXPECT_EQ(found[3].conversion, QStringLiteral("f"));
    EXPECT_TRUE(formatPlaceholders(u"%0$@ and 100%").isEmpty());
}

TEST(MessageFormat, ComposesEnglishMessages)
{
    EXPECT_EQ(englishMessage("Saved %@ • %lld of %lld items", QStringLiteral("word / rich text"), 12, qint64(5000)),
              QStringLiteral("Saved word / rich text • 12 of 5000 items"));
    EXPECT_EQ(englishMessage("Ratio %f of %u", 2.5, 7u), QStringLiteral("Ratio 2.5 of 7"));
    EXPECT_EQ(englishMessage("Removed %lld items", -3), QStringLiteral("Removed -3 items"));
    EXPECT_EQ(KELMAR_MESSAGE("Clipboard history cleared"), QStringLiteral("Clipboard history cleared"));
}

} // namespace
} // namespace kelmar
