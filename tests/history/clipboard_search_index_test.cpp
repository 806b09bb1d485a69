#include "history/clipboard_search_index.h"
#include "history/clipboard_idle_warmer.h"
#include "support/wait_until.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::StringLiterals;

ClipboardRecord recordWith(const QString& preview, QUuid id = QUuid::createUuid(),
                           ClipboardKind kind = ClipboardKind::text)
{
    ClipboardRecord record{id, kind, preview, Timestamp{0}, std::nullopt, false, std::nullopt};
    return record;
}

// The warmer the history runs over its search index.
ClipboardIdleWarmer warmerOf(ClipboardSearchIndex& index, const std::vector<ClipboardRecord>& items)
{
    return ClipboardIdleWarmer(
        [&items]() -> const std::vector<ClipboardRecord>& { return items; },
        [&index](const std::vector<ClipboardRecord>& all, std::size_t first, std::size_t budget) {
            return index.warm(all, first, budget);
        },
        ClipboardSearchIndex::previewsPerWarmSlice);
}

const QStringList& hardPreviews()
{
    static const QStringList previews = {
        u"Café MENU"_s,      u"ΟΔΥΣΣΕΥΣ odysseus"_s, u"İstanbul ıslak"_s, u"Straße STRASSE"_s,
        u"\U00010400 deseret \U00010428"_s, u"party \U0001F389 time"_s, u""_s, u"x"_s, u"aaab banana"_s,
        // A lone high surrogate at the end, and one before a letter.
        u"broken "_s + QChar(0xD83C), QChar(0xD83C) + u"Z lone"_s,
    };
    return previews;
}

// Every needle against every preview finds what a case-insensitive contains finds:
// accents, final and capital sigma, dotted and dotless i, sharp s, a character outside
// the basic plane with a case (Deseret), an emoji and its half.
const QStringList& hardNeedles()
{
    static const QStringList needles = {
        u"café"_s, u"CAFÉ"_s, u"cafe"_s, u"οδυσσευς"_s, u"Σ"_s, u"ς"_s, u"i̇stanbul"_s, u"istanbul"_s,
        u"ISLAK"_s, u"strasse"_s, u"ß"_s, u"\U00010428"_s, u"\U00010400"_s, u"\U0001F389"_s,
        QString(QChar(0xD83C)), u" "_s, u"X"_s, u"menu café"_s,
        // The first unit found again and again before the match, and a match cut by the end.
        u"aab"_s, u"ANA"_s, u"nan"_s, u"bananas"_s, u"b b"_s, u"z lone"_s, QChar(0xD83C) + u"z"_s,
    };
    return needles;
}

TEST(ClipboardSearchIndexTest, FindsWhatACaseInsensitiveSearchFinds)
{
    ClipboardSearchIndex index;
    for (const QString& preview : hardPreviews()) {
        const ClipboardRecord record = recordWith(preview);
        for (const QString& needle : hardNeedles()) {
            SCOPED_TRACE((preview + u" / "_s + needle).toStdString());
            EXPECT_EQ(index.previewContains(record, ClipboardSearchIndex::folded(needle)),
                      preview.contains(needle, Qt::CaseInsensitive));
        }
    }
}

TEST(ClipboardSearchIndexTest, AChangedPreviewIsSearchedAsItIsNow)
{
    ClipboardSearchIndex index;
    const QUuid id = QUuid::createUuid();
    const QString needle = ClipboardSearchIndex::folded(u"ORANGE"_s);
    EXPECT_TRUE(index.previewContains(recordWith(u"an orange"_s, id), needle));
    EXPECT_FALSE(index.previewContains(recordWith(u"an apple"_s, id), needle));
    EXPECT_TRUE(index.previewContains(recordWith(u"Orange juice"_s, id), needle));
}

// The index filled ahead on idle turns (several slices' worth of items, the hard previews
// among them) gives each search what a cold index and a case-insensitive contains give;
// it folds nothing before the event loop turns, skips the kinds searches do not read, and
// once done schedules nothing more.
TEST(ClipboardSearchIndexTest, AWarmedIndexFindsWhatAColdOneFinds)
{
    std::vector<ClipboardRecord> items;
    const auto count = 2 * ClipboardSearchIndex::previewsPerWarmSlice + 17;
    for (std::size_t number = 0; number < count; ++number)
        items.push_back(recordWith(u"Item %1 of THE list, ending ok"_s.arg(number)));
    for (const QString& preview : hardPreviews())
        items.push_back(recordWith(preview));
    items.push_back(recordWith(u"made by a later version"_s, QUuid::createUuid(), ClipboardKind::unsupported));

    ClipboardSearchIndex warmed;
    ClipboardIdleWarmer warmer = warmerOf(warmed, items);
    warmer.start();
    EXPECT_FALSE(warmed.holds(items.front()));
    ASSERT_TRUE(testing::waitUntil([&warmer] { return !warmer.isWarming(); }, 10'000));
    for (const ClipboardRecord& record : items)
        EXPECT_EQ(warmed.holds(record), isCapturedKind(record.kind)) << record.preview.text().toStdString();

    ClipboardSearchIndex cold;
    QStringList needles = hardNeedles();
    needles << u"item 1"_s << u"LIST, ENDING"_s << u"OK"_s << u"later"_s;
    for (const ClipboardRecord& record : items) {
        if (!isCapturedKind(record.kind))
            continue;
        for (const QString& needle : std::as_const(needles)) {
            SCOPED_TRACE((record.preview.text() + u" / "_s + needle).toStdString());
            const QString folded = ClipboardSearchIndex::folded(needle);
            const bool expected = record.preview.text().contains(needle, Qt::CaseInsensitive);
            EXPECT_EQ(warmed.previewContains(record, folded), expected);
            EXPECT_EQ(cold.previewContains(record, folded), expected);
        }
    }
    ASSERT_TRUE(testing::waitForPostedEvents());
    EXPECT_FALSE(warmer.isWarming());
}

// A change of the items warms again: a new item and an item whose preview changed are
// folded as they are now.
TEST(ClipboardSearchIndexTest, AChangeOfTheItemsIsWarmedAgain)
{
    std::vector<ClipboardRecord> items = {recordWith(u"First"_s), recordWith(u"Second"_s)};
    ClipboardSearchIndex index;
    ClipboardIdleWarmer warmer = warmerOf(index, items);
    warmer.start();
    ASSERT_TRUE(testing::waitUntil([&warmer] { return !warmer.isWarming(); }, 10'000));
    ASSERT_TRUE(index.holds(items[0]) && index.holds(items[1]));

    items[1] = recordWith(u"Second, EDITED"_s, items[1].id);
    items.insert(items.begin(), recordWith(u"Newest"_s));
    EXPECT_FALSE(index.holds(items[2]));
    warmer.start();
    ASSERT_TRUE(testing::waitUntil([&warmer] { return !warmer.isWarming(); }, 10'000));
    for (const ClipboardRecord& record : items)
        EXPECT_TRUE(index.holds(record)) << record.preview.text().toStdString();
    EXPECT_TRUE(index.previewContains(items[2], ClipboardSearchIndex::folded(u"edited"_s)));
}

} // namespace
} // namespace kelmar
