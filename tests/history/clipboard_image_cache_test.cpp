/*
 * Checks ClipboardImageCache: the key built from a record id and a size, an image's cost as its
 * padded row bytes, and how the two factory-made caches evict. The thumbnail cache holds at most
 * 24 entries and 2 MiB of cost and drops the least recently used first. The image cache keeps only
 * one of two 4 MiB previews although its cost limit is 12 MiB. Each insert is given a cost that
 * matches its image's real size.
 */
#include "history/clipboard_image_cache.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// 256 pixels of 4 bytes make 1024 bytes a row, so 300 KiB gives a 256 × 300 image; a cost that is
// not a multiple of 1024 is rounded down by the division.
QImage imageOfCost(qsizetype bytes)
{
    // One row of 32-bit pixels per 1 KiB keeps the arithmetic exact.
    QImage image(256, int(bytes / 1024), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Every key shares one UUID and differs only in its size part, so each n stands for a distinct
// entry.
QString keyNumber(int n)
{
    return ClipboardImageCache::key(QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")), n);
}

TEST(ClipboardImageCache, KeyIsUpperCaseUuidDashSizeAndCostIsRowBytesTimesHeight)
{
    EXPECT_EQ(ClipboardImageCache::key(QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")), 128),
              "6F9619FF-8B86-D011-B42D-00C04FC964FF-128");
    QImage image(10, 7, QImage::Format_RGB888); // rows are padded to 32 bytes
    // Cost counts padded rows: 10 pixels × 3 bytes is 30, padded to 32, so the cost is 32 × 7 =
    // 224 rather than 210.
    EXPECT_EQ(ClipboardImageCache::cost(image), image.bytesPerLine() * 7);
    EXPECT_EQ(image.bytesPerLine(), 32);
}

TEST(ClipboardImageCache, ThumbnailCacheKeepsAtMost24EntriesMostRecentFirst)
{
    ClipboardImageCache cache = ClipboardImageCache::makeThumbnailCache();
    EXPECT_EQ(cache.countLimit(), 24);
    EXPECT_EQ(cache.totalCostLimit(), 2097152);
    for (int n = 0; n < 24; ++n)
        cache.insert(keyNumber(n), imageOfCost(1024), 1024);
    // The six inserts that follow therefore push out entries 1 to 6, not entry 0.
    ASSERT_TRUE(cache.object(keyNumber(0))); // now the most recently used
    for (int n = 24; n < 30; ++n)
        cache.insert(keyNumber(n), imageOfCost(1024), 1024);
    EXPECT_EQ(cache.count(), 24);
    EXPECT_EQ(cache.totalCost(), 24 * 1024);
    EXPECT_TRUE(cache.contains(keyNumber(0)));
    for (int n = 1; n <= 6; ++n)
        EXPECT_FALSE(cache.contains(keyNumber(n))) << n;
    for (int n = 7; n < 30; ++n)
        EXPECT_TRUE(cache.contains(keyNumber(n))) << n;
}

TEST(ClipboardImageCache, TotalCostStaysWithinLimit)
{
    ClipboardImageCache cache = ClipboardImageCache::makeThumbnailCache();
    const qsizetype cost = 300 * 1024;
    for (int n = 0; n < 10; ++n) {
        cache.insert(keyNumber(n), imageOfCost(cost), cost);
        EXPECT_LE(cache.totalCost(), 2097152);
    }
    EXPECT_EQ(cache.count(), 6); // 6 × 300 KiB fit in 2 MiB, 7 do not
    EXPECT_TRUE(cache.contains(keyNumber(9)));
    // Four of the ten 300 KiB inserts are dropped, oldest first, so entries 0 to 3 are gone.
    EXPECT_FALSE(cache.contains(keyNumber(3)));

    // Replacing an entry counts it once.
    cache.insert(keyNumber(9), imageOfCost(cost), cost);
    EXPECT_EQ(cache.count(), 6);
    EXPECT_EQ(cache.totalCost(), 6 * cost);

    // An entry that alone exceeds the limit is not kept, and the rest stays.
    cache.insert(keyNumber(99), imageOfCost(3 * 1024 * 1024), 3 * 1024 * 1024);
    EXPECT_FALSE(cache.contains(keyNumber(99)));
    EXPECT_EQ(cache.count(), 6);
}

TEST(ClipboardImageCache, ImageCacheHoldsOnePreview)
{
    ClipboardImageCache cache = ClipboardImageCache::makeImageCache();
    EXPECT_EQ(cache.totalCostLimit(), 12582912);
    cache.insert(keyNumber(1), imageOfCost(4 * 1024 * 1024), 4 * 1024 * 1024);
    cache.insert(keyNumber(2), imageOfCost(4 * 1024 * 1024), 4 * 1024 * 1024);
    // The second preview pushes out the first, although 8 MiB is well under the cost limit.
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.contains(keyNumber(2)));
    EXPECT_EQ(cache.totalCost(), 4 * 1024 * 1024);

    cache.remove(keyNumber(2));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
    cache.insert(keyNumber(3), imageOfCost(1024), 1024);
    cache.clear();
    EXPECT_FALSE(cache.object(keyNumber(3)));
    EXPECT_EQ(cache.totalCost(), 0);
}

} // namespace
} // namespace kelmar
