#include "history/clipboard_search_index.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::StringLiterals;

ClipboardRecord recordWith(const QString& preview, QUuid id = QUuid::createUuid())
{
    ClipboardRecord record{id, ClipboardKind::text, preview, Timestamp{0}, std::nullopt, false, std::nullopt};
    return record;
}

// Every needle against every preview finds what a case-insensitive contains finds:
// accents, final and capital sigma, dotted and dotless i, sharp s, a character outside
// the basic plane with a case (Deseret), an emoji and its half.
TEST(ClipboardSearchIndexTest, FindsWhatACaseInsensitiveSearchFinds)
{
    const QStringList previews = {
        u"Café MENU"_s,      u"ΟΔΥΣΣΕΥΣ odysseus"_s, u"İstanbul ıslak"_s, u"Straße STRASSE"_s,
        u"\U00010400 deseret \U00010428"_s, u"party \U0001F389 time"_s, u""_s, u"x"_s, u"aaab banana"_s,
    };
    const QStringList needles = {
        u"café"_s, u"CAFÉ"_s, u"cafe"_s, u"οδυσσευς"_s, u"Σ"_s, u"ς"_s, u"i̇stanbul"_s, u"istanbul"_s,
        u"ISLAK"_s, u"strasse"_s, u"ß"_s, u"\U00010428"_s, u"\U00010400"_s, u"\U0001F389"_s,
        QString(QChar(0xD83C)), u" "_s, u"X"_s, u"menu café"_s,
        // The first unit found again and again before the match, and a match cut by the end.
        u"aab"_s, u"ANA"_s, u"nan"_s, u"bananas"_s, u"b b"_s,
    };
    ClipboardSearchIndex index;
    for (const QString& preview : previews) {
        const ClipboardRecord record = recordWith(preview);
        for (const QString& needle : needles) {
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

} // namespace
} // namespace kelmar
