/*
 * Checks the badges a clipboard record gets: the kind badge's title, symbol and colour, and a pin
 * badge that exists only for pinned records. Each test builds records with listedRecord and calls
 * the static helpers of ClipboardItemBadges directly. The last test also builds a badges widget to
 * check its size hint. The boolean after the record picks the dark colour scheme when true, as the
 * expected colours show, and pinBadge takes a compact flag before it.
 */
#include "history-views/clipboard_item_badges.h"
#include "platform/localized_text.h"

#include "appearance/clipboard_system_colors.h"

#include "support/printable_text.h"

#include "listed_record.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::listedRecord;

// One table row: the kind and preview text of the record, and the title and symbol the kind badge
// must produce for it.
struct BadgeCase {
    ClipboardKind kind;
    const char* preview;
    const char* title;
    const char* symbol;
};

// Lets gtest name a failing row by its quoted preview rather than by the raw bytes of the struct.
void PrintTo(const BadgeCase& example, std::ostream* out)
{
    testing::printQuoted(example.preview, out);
}

class KindBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(KindBadge, TakesTheFirstRuleThatApplies)
{
    const auto& example = GetParam();
    // The colour passed in is not checked here; ColoursFollowTheScheme covers colours.
    const auto badge = ClipboardItemBadges::kindBadge(listedRecord(example.kind, example.preview), true, QColor(Qt::magenta));
    EXPECT_EQ(badge.title.toStdString(), example.title) << example.preview;
    EXPECT_EQ(badge.symbol.toStdString(), example.symbol) << example.preview;
}

// The rows test the order of the rules. An image stays Image even when its preview is a URL. Text
// is a Link only when the whole preview, after leading whitespace, is one address, in any letter
// case. A URL that follows other words stays Text. Code-like content is Code whether it is rich or
// plain text.
INSTANTIATE_TEST_SUITE_P(
    Examples, KindBadge,
    ::testing::Values(BadgeCase{ClipboardKind::image, "https://example.com/a.png", "Image", "photo"},
                      BadgeCase{ClipboardKind::text, " \n HTTPS://EXAMPLE.COM", "Link", "link"},
                      BadgeCase{ClipboardKind::text, "www.example.com", "Link", "link"},
                      BadgeCase{ClipboardKind::text, "mailto:someone@example.com", "Link", "link"},
                      BadgeCase{ClipboardKind::text, "see https://example.com", "Text", "text.alignleft"},
                      BadgeCase{ClipboardKind::richText, "let x = 5", "Code", "chevron.left.forwardslash.chevron.right"},
                      BadgeCase{ClipboardKind::richText, "Dear Sam", "Rich Text", "text.alignleft"},
                      BadgeCase{ClipboardKind::text, "git push", "Code", "chevron.left.forwardslash.chevron.right"}));

TEST(ItemBadges, ColoursFollowTheScheme)
{
    const ClipboardRecord image = listedRecord(ClipboardKind::image, "Image");
    // With the dark flag an image badge is dark cyan; without it, it is light blue.
    EXPECT_EQ(ClipboardItemBadges::kindBadge(image, true, Qt::magenta).color,
              systemColor(ClipboardSystemColor::cyan, ColorScheme::dark));
    EXPECT_EQ(ClipboardItemBadges::kindBadge(image, false, Qt::magenta).color,
              systemColor(ClipboardSystemColor::blue, ColorScheme::light));
    // JSON-like text in the light scheme takes the colour passed in, here magenta.
    EXPECT_EQ(ClipboardItemBadges::kindBadge(listedRecord(ClipboardKind::text, "{\"a\": 1}"), false, Qt::magenta).color,
              QColor(Qt::magenta));
    // Plain text in the dark scheme is dark indigo at 95 % opacity, so the expected colour gets
    // the same alpha before the comparison.
    QColor indigo = systemColor(ClipboardSystemColor::indigo, ColorScheme::dark);
    indigo.setAlphaF(0.95f);
    EXPECT_EQ(ClipboardItemBadges::kindBadge(listedRecord(ClipboardKind::text, "hello"), true, Qt::magenta).color, indigo);
}

TEST(ItemBadges, APinnedRecordInCompactModeShowsThePinAlone)
{
    const ClipboardRecord pinned = listedRecord(ClipboardKind::text, "hello", true);
    // An unpinned record gets no pin badge at all, not an empty one.
    EXPECT_EQ(ClipboardItemBadges::pinBadge(listedRecord(ClipboardKind::text, "hello"), false, true), std::nullopt);
    const auto full = ClipboardItemBadges::pinBadge(pinned, false, true);
    ASSERT_TRUE(full);
    EXPECT_EQ(localizedText(full->title), QStringLiteral("Pinned")); // its key has the badge's own context
    EXPECT_EQ(full->symbol, QStringLiteral("pin.fill"));
    EXPECT_EQ(full->color, systemColor(ClipboardSystemColor::yellow, ColorScheme::dark));
    // In compact mode the pin badge drops its word and keeps its symbol. This call also uses the
    // light scheme, so the badge is orange instead of yellow.
    const auto compact = ClipboardItemBadges::pinBadge(pinned, true, false);
    ASSERT_TRUE(compact);
    EXPECT_TRUE(compact->title.isEmpty());
    EXPECT_EQ(compact->color, systemColor(ClipboardSystemColor::orange, ColorScheme::light));
    // The kind badge keeps its word in compact mode.
    ClipboardItemBadges badges(pinned, true);
    // A positive width shows the widget still lays out content when the pin badge has no title.
    EXPECT_GT(badges.sizeHint().width(), 0);
}

} // namespace
} // namespace kelmar
