#include "history-views/clipboard_pro_filter.h"

#include "listed_record.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::listedRecord;

struct FilterCase {
    const char* name;
    ClipboardRecord item;
    bool all, pinned, images, text, code;
};

TEST(ClipboardProFilter, MembershipTable)
{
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
    QStringList titles;
    for (ClipboardProFilter filter : allClipboardProFilters) {
        titles << rawValue(filter);
        EXPECT_EQ(clipboardProFilterFromRawValue(rawValue(filter)), filter);
    }
    EXPECT_EQ(titles, QStringList({"All", "Pinned", "Images", "Text", "Code"}));
    EXPECT_EQ(clipboardProFilterFromRawValue("code"), std::nullopt);
    EXPECT_EQ(clipboardProFilterFromRawValue(""), std::nullopt);
}

TEST(ClipboardProFilter, AppliedKeepsOrder)
{
    const std::vector<ClipboardRecord> items = {listedRecord(ClipboardKind::text, "git status", true),
                                                listedRecord(ClipboardKind::image, "Copied image"),
                                                listedRecord(ClipboardKind::text, "hello"),
                                                listedRecord(ClipboardKind::text, "{\"a\": 1, \"b\": [2, 3]}")};
    const auto code = applied(items, ClipboardProFilter::code);
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[0].id, items[0].id);
    EXPECT_EQ(code[1].id, items[3].id);
    EXPECT_EQ(applied(items, ClipboardProFilter::all), items);
}

} // namespace
} // namespace kelmar
