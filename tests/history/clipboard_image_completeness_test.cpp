#include "history/clipboard_image_completeness.h"

#include "picture_endings.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <vector>

namespace kelmar {
namespace {

// A field of a TIFF directory: its value (up to four bytes, packed as the file's byte
// order writes a 32-bit number) or, for more, where its values lie.
struct TiffField {
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;
};

// A TIFF whose first directory follows the header, then `after` (the values kept
// outside the directory start 8 + 2 + 12 × fields + 4 bytes in).
std::vector<char> craftedTiff(bool littleEndian, const std::vector<TiffField>& fields, const std::vector<quint8>& after)
{
    std::vector<char> file;
    const auto put16 = [&](quint16 value) {
        char bytes[2];
        littleEndian ? qToLittleEndian(value, bytes) : qToBigEndian(value, bytes);
        file.insert(file.end(), bytes, bytes + 2);
    };
    const auto put32 = [&](quint32 value) {
        char bytes[4];
        littleEndian ? qToLittleEndian(value, bytes) : qToBigEndian(value, bytes);
        file.insert(file.end(), bytes, bytes + 4);
    };
    file.insert(file.end(), {littleEndian ? 'I' : 'M', littleEndian ? 'I' : 'M'});
    put16(42);
    put32(8);
    put16(quint16(fields.size()));
    for (const TiffField& field : fields) {
        put16(field.tag);
        put16(field.type);
        put32(field.count);
        put32(field.value);
    }
    put32(0);
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

constexpr quint16 stripOffsets = 273, stripByteCounts = 279;
constexpr quint16 byteType = 1, shortType = 3, longType = 4;

// Four values of one byte (or two of two bytes) packed in an entry, first value first.
constexpr quint32 packedBytes(quint8 a, quint8 b) { return quint32(a) << 24 | quint32(b) << 16; }
constexpr quint32 packedBytesLittle(quint8 a, quint8 b) { return quint32(a) | quint32(b) << 8; }
constexpr quint32 packedShorts(quint16 a, quint16 b) { return quint32(a) << 16 | b; }

// Strip offsets and byte counts are read at their type's width, inside the file: a crafted
// file whose values are bytes made the check read four bytes per value, past the end.
TEST(ImageCompletenessTest, TiffStripValuesAreReadAtTheirTypesWidthInsideTheFile)
{
    struct Case {
        const char* name;
        std::vector<char> file;
        bool whole;
    };
    // Directories of two fields end 38 bytes in.
    const Case cases[] = {
        {"64 strips whose offsets and counts are bytes after the directory (102 bytes)",
         craftedTiff(true, {{stripOffsets, byteType, 64, 38}, {stripByteCounts, byteType, 64, 38}},
                     std::vector<quint8>(64, 0)),
         true},
        {"byte values in the entries, strips inside",
         craftedTiff(true,
                     {{stripOffsets, byteType, 2, packedBytesLittle(40, 50)},
                      {stripByteCounts, byteType, 2, packedBytesLittle(1, 1)}},
                     std::vector<quint8>(30, 0)),
         true},
        {"byte values in the entries, the second strip past the end",
         craftedTiff(true,
                     {{stripOffsets, byteType, 2, packedBytesLittle(40, 50)},
                      {stripByteCounts, byteType, 2, packedBytesLittle(1, 40)}},
                     std::vector<quint8>(30, 0)),
         false},
        {"big-endian byte values in the entries, strips inside",
         craftedTiff(false,
                     {{stripOffsets, byteType, 2, packedBytes(40, 50)}, {stripByteCounts, byteType, 2, packedBytes(1, 1)}},
                     std::vector<quint8>(30, 0)),
         true},
        {"big-endian shorts in the entries, strips inside",
         craftedTiff(false,
                     {{stripOffsets, shortType, 2, packedShorts(40, 50)},
                      {stripByteCounts, shortType, 2, packedShorts(10, 18)}},
                     std::vector<quint8>(30, 0)),
         true},
        {"big-endian longs after the directory, the last strip one byte past the end",
         craftedTiff(false, {{stripOffsets, longType, 3, 38}, {stripByteCounts, longType, 3, 50}},
                     {0, 0, 0, 62, 0, 0, 0, 63, 0, 0, 0, 64, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0}),
         false},
        {"byte values said to lie past the end",
         craftedTiff(true, {{stripOffsets, byteType, 64, 60}, {stripByteCounts, byteType, 64, 38}},
                     std::vector<quint8>(64, 0)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the file's bytes on the heap, so that the sanitizers see any read past them.
        const std::vector<char> exact(c.file);
        EXPECT_EQ(ClipboardImageCompleteness::hasEnd(QByteArrayView(exact.data(), qsizetype(exact.size()))), c.whole);
    }
    EXPECT_EQ(cases[0].file.size(), 102u);
}

// A picture ends where its format says, whatever follows it: a cut picture has no end, and
// bytes after a whole one (a motion photo's video, padding, anything) are not its own.
TEST(ImageCompletenessTest, APictureEndsAtItsFormatsEndWhateverFollows)
{
    for (const testing::PictureEnding& ending : testing::pictureEndings()) {
        SCOPED_TRACE(ending.name);
        const std::vector<char> exact(ending.bytes.begin(), ending.bytes.end());
        const auto length = ClipboardImageCompleteness::wholeLength(QByteArrayView(exact.data(), qsizetype(exact.size())));
        if (ending.picture.isEmpty()) {
            EXPECT_FALSE(length);
            continue;
        }
        EXPECT_TRUE(length);
        if (!length)
            continue;
        EXPECT_EQ(*length, ending.picture.size());
        // Cut by one byte inside the picture, it has no end, whatever followed.
        EXPECT_FALSE(ClipboardImageCompleteness::hasEnd(QByteArrayView(exact.data(), *length - 1)));
    }
}

} // namespace
} // namespace kelmar
