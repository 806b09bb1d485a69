#include "history/clipboard_thumbnail_decoder.h"

#include "encoded_image.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(ClipboardThumbnailDecoder::boundedPixelSize(row.original, row.maxPixelSize), row.expected)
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
