#include "history/clipboard_thumbnail_decoder.h"
#include "history/clipboard_image_reader.h"

#include "encoded_image.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace kelmar {
namespace {

using testing::encodedImage;

QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(128);
    return encodedImage(image, "png");
}

// A JPEG whose pixels are stored 40 × 20 (left quarter blue, rest red) and whose EXIF
// orientation 6 says to show them turned a quarter clockwise.
QByteArray jpegTurnedClockwise()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 20; ++y)
            image.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray jpeg = encodedImage(image, "jpeg");
    static const char app1[] = "\xFF\xE1\x00\x22"
                               "Exif\0\0"
                               "MM\0\x2A\0\0\0\x08"
                               "\0\x01"
                               "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                               "\0\0\0\0";
    jpeg.insert(2, QByteArray(app1, sizeof app1 - 1)); // right after the start-of-image marker
    return jpeg;
}

// A PNG written sample by sample, in any colour type and bit depth: Qt's own writer
// writes only some of them.
struct PngLayout {
    int colourType; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int bitDepth;
    QList<QRgb> palette = {}; // colour type 3; an alpha below 255 goes into the tRNS chunk
};

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    static const std::array<quint32, 256> crcTable = [] {
        std::array<quint32, 256> table{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    const QByteArray typed = QByteArray(type, 4) + data;
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : typed)
        crc = crcTable[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    QByteArray length(4, '\0');
    QByteArray check(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    qToBigEndian(crc ^ 0xFFFFFFFFu, check.data());
    return length + typed + check;
}

// `samples(x, y)` gives the pixel's samples in the layout's order (an index for a palette).
QByteArray writtenPng(const PngLayout& layout, int width, int height,
                      const std::function<std::vector<quint16>(int x, int y)>& samples)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = char(layout.bitDepth);
    header[9] = char(layout.colourType);
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows.append('\0'); // no filter
        quint32 bits = 0;
        int count = 0;
        for (int x = 0; x < width; ++x)
            for (const quint16 sample : samples(x, y)) {
                bits = (bits << layout.bitDepth) | sample;
                count += layout.bitDepth;
                while (count >= 8) {
                    rows.append(char((bits >> (count - 8)) & 0xFF));
                    count -= 8;
                }
            }
        if (count > 0)
            rows.append(char((bits << (8 - count)) & 0xFF));
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunk("IHDR", header);
    if (layout.colourType == 3) {
        QByteArray colours;
        QByteArray alphas;
        for (const QRgb colour : layout.palette) {
            colours += char(qRed(colour));
            colours += char(qGreen(colour));
            colours += char(qBlue(colour));
            alphas += char(qAlpha(colour));
        }
        png += pngChunk("PLTE", colours);
        if (alphas.count(char(255)) != alphas.size())
            png += pngChunk("tRNS", alphas);
    }
    png += pngChunk("IDAT", qCompress(rows).mid(4)); // qCompress puts the length before the zlib stream
    png += pngChunk("IEND", QByteArray());
    return png;
}

// Two-colour and few-colour pictures keep their colours when made smaller, in every way
// PNG stores colours: a palette of 1, 2, 4 or 8 bits (with transparency too), grey in
// fewer than 8 bits, grey with alpha, and 16-bit channels. The picture is a row of wide
// bands, one colour each; the middle of each band in the thumbnail must be that colour.
TEST(ClipboardThumbnailDecoder, ScaledPicturesKeepTheirColoursInEveryPngLayout)
{
    const QRgb orange = qRgb(255, 140, 0);
    const QRgb navy = qRgb(0, 0, 128);
    const QRgb teal = qRgb(0, 128, 128);
    const QRgb rose = qRgb(230, 60, 120);
    struct Case {
        const char* name;
        PngLayout layout;
        // The band colours as sample lists, and as the colours they should show.
        std::vector<std::vector<quint16>> bands;
        std::vector<QRgb> shown;
    };
    const auto grey = [](int level, int bits) {
        const int value = level * 255 / ((1 << bits) - 1);
        return qRgb(value, value, value);
    };
    const Case cases[] = {
        {"palette of 1 bit, orange on navy", {3, 1, {navy, orange}}, {{1}, {0}, {1}, {0}},
         {orange, navy, orange, navy}},
        {"palette of 2 bits", {3, 2, {navy, orange, teal, rose}}, {{1}, {0}, {2}, {3}}, {orange, navy, teal, rose}},
        {"palette of 4 bits", {3, 4, {navy, orange, teal, rose}}, {{3}, {2}, {1}, {0}}, {rose, teal, orange, navy}},
        {"palette of 8 bits", {3, 8, {navy, orange, teal, rose}}, {{0}, {1}, {2}, {3}}, {navy, orange, teal, rose}},
        {"palette of 1 bit, half transparent", {3, 1, {qRgba(0, 0, 128, 128), orange}}, {{1}, {0}, {1}, {0}},
         {orange, qRgba(0, 0, 128, 128), orange, qRgba(0, 0, 128, 128)}},
        {"grey of 1 bit", {0, 1}, {{1}, {0}, {1}, {0}}, {grey(1, 1), grey(0, 1), grey(1, 1), grey(0, 1)}},
        {"grey of 2 bits", {0, 2}, {{0}, {1}, {2}, {3}}, {grey(0, 2), grey(1, 2), grey(2, 2), grey(3, 2)}},
        {"grey of 4 bits", {0, 4}, {{3}, {7}, {11}, {15}}, {grey(3, 4), grey(7, 4), grey(11, 4), grey(15, 4)}},
        {"grey with alpha, 8 bits", {4, 8}, {{200, 255}, {40, 128}, {200, 255}, {40, 128}},
         {qRgb(200, 200, 200), qRgba(40, 40, 40, 128), qRgb(200, 200, 200), qRgba(40, 40, 40, 128)}},
        {"grey of 16 bits", {0, 16}, {{0xFFFF}, {0x2020}, {0xC8C8}, {0}},
         {qRgb(255, 255, 255), qRgb(32, 32, 32), qRgb(200, 200, 200), qRgb(0, 0, 0)}},
        {"grey with alpha, 16 bits", {4, 16}, {{0xC8C8, 0xFFFF}, {0x2828, 0x8080}, {0xC8C8, 0xFFFF}, {0x2828, 0x8080}},
         {qRgb(200, 200, 200), qRgba(40, 40, 40, 128), qRgb(200, 200, 200), qRgba(40, 40, 40, 128)}},
        {"RGB of 16 bits", {2, 16}, {{0xFFFF, 0x8C8C, 0}, {0, 0, 0x8080}, {0, 0x8080, 0x8080}, {0xE6E6, 0x3C3C, 0x7878}},
         {orange, navy, teal, rose}},
        {"RGBA of 16 bits", {6, 16},
         {{0xFFFF, 0x8C8C, 0, 0xFFFF}, {0, 0, 0x8080, 0x8080}, {0xFFFF, 0x8C8C, 0, 0xFFFF}, {0, 0, 0x8080, 0x8080}},
         {orange, qRgba(0, 0, 128, 128), orange, qRgba(0, 0, 128, 128)}},
    };
    constexpr int width = 400;
    constexpr int height = 100;
    constexpr int bandWidth = width / 4;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QByteArray png = writtenPng(row.layout, width, height,
                                          [&](int x, int) { return row.bands[size_t(x / bandWidth)]; });
        ASSERT_FALSE(QImage::fromData(png, "PNG").isNull()) << "the test's PNG does not read";
        for (const int maxPixelSize : {64, 37}) {
            const auto image = ClipboardThumbnailDecoder::decode(png, maxPixelSize);
            ASSERT_TRUE(image);
            ASSERT_EQ(image->width(), maxPixelSize);
            for (size_t band = 0; band < row.shown.size(); ++band) {
                const int x = int((band * bandWidth + bandWidth / 2) * size_t(image->width()) / width);
                const QColor shown = image->pixelColor(x, image->height() / 2);
                const QColor expected = QColor::fromRgba(row.shown[band]);
                SCOPED_TRACE(::testing::Message() << "band " << band << " at " << maxPixelSize << ": "
                                                  << shown.name(QColor::HexArgb).toStdString() << " instead of "
                                                  << expected.name(QColor::HexArgb).toStdString());
                EXPECT_NEAR(shown.alpha(), expected.alpha(), 2);
                EXPECT_NEAR(shown.red(), expected.red(), 3);
                EXPECT_NEAR(shown.green(), expected.green(), 3);
                EXPECT_NEAR(shown.blue(), expected.blue(), 3);
            }
            // Views scale it again (the detail pane's zoom, a backed-up photo): it is never
            // in a pixel format Qt scales wrongly.
            EXPECT_FALSE(ClipboardImageReader::needsOwnScaling(image->format()));
        }
    }
}

// Where two colours meet, the thumbnail shows the blend of the two, not black or white.
TEST(ClipboardThumbnailDecoder, AFineTwoColourPatternBlendsItsColours)
{
    const QRgb orange = qRgb(255, 140, 0);
    const QRgb navy = qRgb(0, 0, 128);
    const QByteArray png = writtenPng({3, 1, {navy, orange}}, 512, 512,
                                      [](int x, int y) { return std::vector<quint16>{quint16((x + y) % 2)}; });
    const auto image = ClipboardThumbnailDecoder::decode(png, 64);
    ASSERT_TRUE(image);
    const QColor middle = image->pixelColor(32, 32);
    EXPECT_NEAR(middle.red(), (255 + 0) / 2, 3);
    EXPECT_NEAR(middle.green(), (140 + 0) / 2, 3);
    EXPECT_NEAR(middle.blue(), (0 + 128) / 2, 3);
}

TEST(ClipboardThumbnailDecoder, SizeRuleBoundsTheLongerSide)
{
    struct Row {
        QSize original;
        int maxPixelSize;
        QSize expected;
    };
    const Row rows[] = {
        {{4000, 3000}, 512, {512, 384}}, {{3000, 4000}, 512, {384, 512}}, {{512, 384}, 512, {512, 384}},
        {{300, 200}, 512, {300, 200}},   {{1000, 1000}, 64, {64, 64}},    {{1000, 333}, 100, {100, 33}},
        {{5000, 2}, 100, {100, 1}},      {{4000, 3000}, 1, {1, 1}},       {{4000, 3000}, 0, {}},
        {{0, 10}, 100, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ClipboardImageReader::boundedPixelSize(row.original, row.maxPixelSize), row.expected)
            << row.original.width() << "x" << row.original.height() << " at " << row.maxPixelSize;
}

TEST(ClipboardThumbnailDecoder, DecodesBoundedBitmaps)
{
    const QByteArray large = pngOfSize(4000, 3000);
    const auto image = ClipboardThumbnailDecoder::decode(large, 512);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(512, 384));

    const auto small = ClipboardThumbnailDecoder::decode(pngOfSize(300, 200), 512);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(300, 200)); // never enlarged

    EXPECT_FALSE(ClipboardThumbnailDecoder::decode(large, 0));
    EXPECT_FALSE(ClipboardThumbnailDecoder::decode(QByteArray(), 512));
    EXPECT_FALSE(ClipboardThumbnailDecoder::decode("this is not an image", 512));
    EXPECT_FALSE(ClipboardThumbnailDecoder::decode(large.left(large.size() / 3), 512));
}

TEST(ClipboardThumbnailDecoder, AppliesThePicturesOrientation)
{
    const QByteArray jpeg = jpegTurnedClockwise();
    const auto full = ClipboardThumbnailDecoder::decode(jpeg, 100);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(20, 40));
    // The blue left edge of the stored pixels is now the top edge.
    EXPECT_GT(qBlue(full->pixel(10, 2)), 200);
    EXPECT_GT(qRed(full->pixel(10, 37)), 200);

    const auto bounded = ClipboardThumbnailDecoder::decode(jpeg, 10);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->size(), QSize(5, 10));
}

} // namespace
} // namespace kelmar
