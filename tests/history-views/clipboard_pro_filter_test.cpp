/*
 * Tests for the Pro filter chips. A table fixes which of the five filters each kind of record
 * passes. Raw titles must round-trip in chip order. Filtering must keep the list's order. Code
 * verdicts warmed ahead on idle turns must match those the code-style detection gives cold.
 */
#include "history-views/clipboard_pro_filter.h"

#include "history-views/clipboard_code_style.h"
#include "history/clipboard_idle_warmer.h"
#include "listed_record.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::listedRecord;

// One row of the membership table: a record and the expected result of each filter, in chip order.
struct FilterCase {
    const char* name;
    ClipboardRecord item;
    bool all, pinned, images, text, code;
};

TEST(ClipboardProFilter, MembershipTable)
{
    // Rich text counts as text and can be code, while an image never passes code even when its
    // preview reads as a shell command. Pinned passes only the records built with the third
    // argument true.
    const std::vector<FilterCase> cases = {
        {"plain prose", listedRecord(ClipboardKind::text, "Buy milk and eggs"), true, false, false, true, false},
        {"pinned prose", listedRecord(ClipboardKind::text, "Buy milk", true), true, true, false, true, false},
        {"rich text", listedRecord(ClipboardKind::richText, "Quarterly report"), true, false, false, true, false},
        {"shell prefix", listedRecord(ClipboardKind::text, "git status"), true, false, false, true, true},
        {"json preview", listedRecord(ClipboardKind::text, "{\"a\": 1, \"b\": [2, 3]}"), true, false, false, true, true},
        {"rich text that looks like code", listedRecord(ClipboardKind::richText, "git log --oneline"), true, false, false,
         true, true},
        {"image", listedRecord(ClipboardKind::image, "git status"), true, false, true, false, false},
        {"pinned image", listedRecord(ClipboardKind::image, "Copied image", true), true, true, true, false, false},
    };
    // The trace names the failing row, since all five checks share one loop.
    for (const FilterCase& example : cases) {
        SCOPED_TRACE(example.name);
        EXPECT_EQ(passes(example.item, ClipboardProFilter::all), example.all);
        EXPECT_EQ(passes(example.item, ClipboardProFilter::pinned), example.pinned);
        EXPECT_EQ(passes(example.item, ClipboardProFilter::images), example.images);
        EXPECT_EQ(passes(example.item, ClipboardProFilter::text), example.text);
        EXPECT_EQ(passes(example.item, ClipboardProFilter::code), example.code);
    }
}

TEST(ClipboardProFilter, RawValuesAreExactAndInChipOrder)
{
    // The titles are collected in the order of the filters list, so the final comparison also
    // fixes the chip order.
    QStringList titles;
    for (ClipboardProFilter filter : allClipboardProFilters) {
        titles << rawValue(filter);
        EXPECT_EQ(clipboardProFilterFromRawValue(rawValue(filter)), filter);
    }
    EXPECT_EQ(titles, QStringList({"All", "Pinned", "Images", "Text", "Code"}));
    // Matching is exact: "Code" maps to a filter but "code" does not.
    EXPECT_EQ(clipboardProFilterFromRawValue("code"), std::nullopt);
    EXPECT_EQ(clipboardProFilterFromRawValue(""), std::nullopt);
}

TEST(ClipboardProFilter, AppliedKeepsOrder)
{
    const std::vector<ClipboardRecord> items = {listedRecord(ClipboardKind::text, "git status", true),
                                                listedRecord(ClipboardKind::image, "Copied image"),
                                                listedRecord(ClipboardKind::text, "hello"),
                                                listedRecord(ClipboardKind::text, "{\"a\": 1, \"b\": [2, 3]}")};
    // Of the four items, only the pinned "git status" text (index 0) and the JSON preview (index
    // 3) read as code. The image and the prose "hello" drop out, and the survivors keep their
    // relative order.
    const auto code = applied(items, ClipboardProFilter::code);
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[0].id, items[0].id);
    EXPECT_EQ(code[1].id, items[3].id);
    EXPECT_EQ(applied(items, ClipboardProFilter::all), items);
}

// Verdicts told ahead on idle turns (several slices' worth, code and prose mixed, other
// kinds among them) are those the detection gives cold; none is told before the event
// loop turns, kinds the chip never reads are skipped, a preview changed under the same
// record is judged as it is now, and once done nothing more is scheduled.
TEST(ClipboardProFilter, WarmedCodeVerdictsAreTheColdOnes)
{
    const char* const previews[] = {"git status", "Buy milk and eggs", "{\"a\": 1, \"b\": [2, 3]}",
                                    "int main() { return 0; }", "```cpp", "Quarterly report, page 3",
                                    "   ", "[1, 2", "$ ls -la", "def f(x): return x"};
    std::vector<ClipboardRecord> items;
    // Two full slices plus 17 records, so warming takes at least three slices with a partial last
    // one. The kind is chosen image first: 3, 10 and 31 give images, while 1 and 6 give rich text.
    for (std::size_t number = 0; items.size() < 2 * codeVerdictsPerWarmSlice + 17; ++number) {
        const ClipboardKind kind = number % 7 == 3 ? ClipboardKind::image
                                   : number % 5 == 1 ? ClipboardKind::richText
                                                     : ClipboardKind::text;
        items.push_back(listedRecord(kind, previews[number % std::size(previews)]));
    }
    const auto coldVerdict = [](const ClipboardRecord& record) {
        return isTextKind(record.kind) && ClipboardCodeStyle::language(record.preview).has_value();
    };

    // The source hands back the live vector by reference, so the preview swap below is seen by the
    // second run.
    ClipboardIdleWarmer warmer([&items]() -> const std::vector<ClipboardRecord>& { return items; }, warmCodeVerdicts,
                               codeVerdictsPerWarmSlice);
    warmer.start();
    // Warming starts only when the event loop turns, so no verdict exists yet.
    EXPECT_FALSE(hasCodeVerdict(items.front()));
    ASSERT_TRUE(testing::waitUntil([&warmer] { return !warmer.isWarming(); }, 10'000));
    for (const ClipboardRecord& record : items) {
        SCOPED_TRACE(record.preview.text().toStdString());
        // Verdicts are stored only for text kinds; images are skipped.
        EXPECT_EQ(hasCodeVerdict(record), isTextKind(record.kind));
        EXPECT_EQ(passes(record, ClipboardProFilter::code), coldVerdict(record));
    }

    // The same records with their previews swapped: code became prose and prose code.
    for (std::size_t position = 0; position + 1 < items.size(); position += 2)
        std::swap(items[position].preview, items[position + 1].preview);
    // A verdict belongs to the preview it was made for, so swapping previews under the same record
    // voids it.
    EXPECT_FALSE(hasCodeVerdict(items.front()));
    warmer.start();
    ASSERT_TRUE(testing::waitUntil([&warmer] { return !warmer.isWarming(); }, 10'000));
    for (const ClipboardRecord& record : items) {
        SCOPED_TRACE(record.preview.text().toStdString());
        EXPECT_EQ(hasCodeVerdict(record), isTextKind(record.kind));
        EXPECT_EQ(passes(record, ClipboardProFilter::code), coldVerdict(record));
    }
    // Draining posted events shows the finished warmer scheduled nothing further.
    ASSERT_TRUE(testing::waitForPostedEvents());
    EXPECT_FALSE(warmer.isWarming());
}

} // namespace
} // namespace kelmar
