#include "history/clipboard_text_counts.h"
#include "history/clipboard_text_start.h"
#include "support/qstring_printer.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// UTF-8 as the history stores it: strict, a leading byte-order mark kept as a character.
QString decodedAsStored(const QByteArray& utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(utf8);
}

TEST(ClipboardTextStart, ShortTextsAreWholeAndLongOnesShowTheirFirstPart)
{
    struct Case {
        const char* name;
        ClipboardKind kind;
        QByteArray payload;
        qsizetype length;
        QString text;
        bool isWhole;
    };
    const QByteArray accents = u"a"_s.toUtf8() + QString(20, QChar(0xE9)).toUtf8();
    const QByteArray emoji = u"a"_s.toUtf8() + u"👍👍👍👍👍👍👍👍👍👍"_s.toUtf8();
    const std::vector<Case> cases{
        {"short", ClipboardKind::text, "hello", 10, u"hello"_s, true},
        {"exactly the length", ClipboardKind::text, "0123456789", 10, u"0123456789"_s, true},
        {"longer", ClipboardKind::text, "0123456789abcdefghijklmnopqrstuvwxyz", 10, u"0123456789"_s, false},
        {"two-byte characters cut inside a sequence", ClipboardKind::text, accents, 10,
         u"a"_s + QString(9, QChar(0xE9)), false},
        {"a surrogate pair is never split", ClipboardKind::text, emoji, 10, u"a👍👍👍👍"_s, false},
        {"byte-order mark kept", ClipboardKind::text, "\xEF\xBB\xBFhi", 10, u"\uFEFFhi"_s, true},
        {"rich text", ClipboardKind::richText, R"({\rtf1\ansi hello\par world})", 100, u"hello\nworld"_s, true},
        {"long rich text", ClipboardKind::richText, R"({\rtf1\ansi hello\par world})", 5, u"hello"_s, false},
    };
    for (const Case& test : cases) {
        const auto start = ClipboardTextStart::of(test.kind, test.payload, test.length);
        ASSERT_TRUE(start) << test.name;
        EXPECT_EQ(start->text, test.text) << test.name;
        EXPECT_EQ(start->isWhole, test.isWhole) << test.name;
        if (test.kind != ClipboardKind::text)
            continue;
        // Gathered from the pieces of a file read in pieces of any size, it is the same.
        for (const qsizetype pieceLength : {qsizetype(1), qsizetype(3), qsizetype(7), test.payload.size()}) {
            ClipboardTextStartGatherer gatherer(test.length);
            for (qsizetype at = 0; at < test.payload.size(); at += pieceLength)
                gatherer.add(QByteArrayView(test.payload).sliced(at, std::min(pieceLength, test.payload.size() - at)));
            const auto gathered = gatherer.finish();
            ASSERT_TRUE(gathered) << test.name;
            EXPECT_EQ(gathered->text, test.text) << test.name << " in pieces of " << pieceLength;
            EXPECT_EQ(gathered->isWhole, test.isWhole) << test.name << " in pieces of " << pieceLength;
        }
    }
}

TEST(ClipboardTextStart, PayloadsThatAreNoTextOfTheirKindGiveNothing)
{
    EXPECT_FALSE(ClipboardTextStart::of(ClipboardKind::text, "ab\xC3\x28", 10));
    EXPECT_FALSE(ClipboardTextStart::of(ClipboardKind::text, "ends inside \xE2\x82", 100));
    EXPECT_FALSE(ClipboardTextStart::of(ClipboardKind::richText, "plain words", 10));
    EXPECT_FALSE(ClipboardTextStart::of(ClipboardKind::image, "\x89PNG", 10));
    // Past the first part, the bytes are checked when they are counted.
    const auto start = ClipboardTextStart::of(ClipboardKind::text, QByteArray(100, 'a') + "\xC3\x28", 10);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->text, QString(10, u'a'));
    EXPECT_FALSE(ClipboardTextCounts::ofUtf8(QByteArray(100, 'a') + "\xC3\x28"));
}

// Counted a piece at a time from UTF-8, a text counts as it does whole, wherever the
// pieces end: inside a character made of several code points, a surrogate pair, a
// multi-byte sequence, or on a byte-order mark.
TEST(ClipboardTextCounts, Utf8InPiecesCountsAsTheWholeText)
{
    const qsizetype piece = qsizetype(1) << 20;
    const auto filler = [](qsizetype bytes) { return QByteArray(bytes, 'x'); };
    const QByteArray mixed = u"Grüße e\u0301 👍🏽 👨‍👩‍👧 🇩🇪🇫🇷 한국어 中文\r\n\t two\u2003words\u2028 "_s.toUtf8();
    struct Case {
        const char* name;
        QByteArray utf8;
    };
    const std::vector<Case> cases{
        {"empty", {}},
        {"one piece", mixed},
        {"mark after the cut", filler(piece - 1) + u"e\u0301 done"_s.toUtf8()},
        {"joined emoji across the cut", filler(piece - 4) + u"👨‍👩‍👧 done"_s.toUtf8()},
        {"flags across the cut", filler(piece - 4) + u"🇩🇪🇫🇷🇮🇹"_s.toUtf8()},
        {"sequence backed off the cut", filler(piece - 2) + u"中文 words"_s.toUtf8()},
        {"carriage return and line feed across the cut", filler(piece - 1) + "\r\nnext line"},
        {"byte-order mark at a piece's start", filler(piece) + "\xEF\xBB\xBF" + "after"},
        {"white space across the cut", filler(piece - 1) + " \t next"},
        {"many pieces of everything", mixed.repeated(3 * piece / mixed.size())},
        // Found by the text_readers fuzz harness (its seed): 50 characters whole, 51 in
        // pieces of 6, when Qt's finder judged the clusters.
        {"rich text with a Sinhala vowel sign and a capital E with caron",
         "\xe0\xb7\x9a\\f0\\b\n{\\rtf1\\ansi\\parx\\f0\xe0\xb7\x9a\\b}\\f0}}}{\\fonttbl\\fs24\xc4\x9a"},
        // Qt's finder makes these a thousand clusters, or two thousand once the vowel sign
        // follows: its clusters there depend on text of any length after them.
        {"a Sinhala vowel sign after a thousand marked braces", u"{\u030C"_s.repeated(1000).toUtf8() + "\xe0\xb7\x9a"},
    };
    for (const Case& test : cases) {
        const ClipboardTextCounts expected = ClipboardTextCounts::of(decodedAsStored(test.utf8));
        const auto counted = ClipboardTextCounts::ofUtf8(test.utf8);
        ASSERT_TRUE(counted) << test.name;
        EXPECT_EQ(*counted, expected) << test.name;
        // Given in pieces that cut sequences anywhere, as a file read in pieces gives them.
        const std::vector<qsizetype> pieceLengths = test.utf8.size() < 4000 ? std::vector<qsizetype>{1, 2, 3, 5, 6}
                                                                            : std::vector<qsizetype>{4099, 65537};
        for (const qsizetype pieceLength : pieceLengths) {
            ClipboardUtf8TextCounter counter;
            for (qsizetype at = 0; at < test.utf8.size(); at += pieceLength)
                counter.add(QByteArrayView(test.utf8).sliced(at, std::min(pieceLength, test.utf8.size() - at)));
            EXPECT_EQ(counter.finish(), std::optional(expected)) << test.name << " in pieces of " << pieceLength;
        }
    }
    // The same figures as a reader counts them.
    const auto joined = ClipboardTextCounts::ofUtf8(filler(piece - 4) + u"👨‍👩‍👧 done"_s.toUtf8());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->characters, piece - 4 + 1 + 5);
    EXPECT_EQ(joined->words, 2);
    const ClipboardTextCounts small = ClipboardTextCounts::of(u" one  two\u00A0three\u2003four\u2028five 👍🏽"_s);
    EXPECT_EQ(small.words, 6);
    EXPECT_EQ(small.characters, 27);
    // A mark belongs to the character before it, whatever the script.
    EXPECT_EQ(ClipboardTextCounts::of(u"{\u030C"_s.repeated(1000) + u"\u0DDA"_s).characters, 1000);
    EXPECT_EQ(ClipboardTextCounts::of(u"f}\u0DDA1"_s).characters, 3);
}

TEST(ClipboardTextCounts, BytesThatAreNotStrictUtf8CountAsNothing)
{
    const qsizetype piece = qsizetype(1) << 20;
    for (const QByteArray& bytes : {QByteArray("ab\xC3\x28"), QByteArray(piece + 10, 'a') + "\xFF",
                                    QByteArray(piece - 1, 'a') + "\xE2\x82", QByteArray(3 * piece, 'a') + "\xE2\x82",
                                    QByteArray("\xED\xA0\x80")}) // an encoded surrogate
    {
        EXPECT_FALSE(ClipboardTextCounts::ofUtf8(bytes)) << bytes.size();
        ClipboardUtf8TextCounter counter;
        for (qsizetype at = 0; at < bytes.size(); at += 4099)
            counter.add(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(4099, bytes.size() - at)));
        EXPECT_FALSE(counter.finish()) << bytes.size();
    }
}

} // namespace
} // namespace kelmar
