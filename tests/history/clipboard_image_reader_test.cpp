#include "history/clipboard_image_reader.h"

#include "history/clipboard_png_conversion.h"
#include "history/clipboard_thumbnail_decoder.h"
#include "encoded_image.h"
#include "platform/image_decode_limit.h"
#include "support/black_pictures.h"
#include "support/wait_until.h"

#include <QFile>
#include <QThreadPool>
#include <QRegularExpression>
#include <QImageWriter>
#include <QScopeGuard>
#include <QtEndian>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <new>
#include <span>
#include <thread>
#include <vector>

namespace kelmar {
namespace {

using testing::encodedImage;

constexpr qint64 mebibyte = 1024 * 1024;

// The process's private writable memory (what RLIMIT_DATA counts), in bytes.
qint64 privateMemoryBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmData:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The free memory the allocator keeps in the main thread's arena, which this thread's
// allocations reuse unseen by a limit on the process's memory: the first heap malloc_info
// tells of (mallinfo2 adds the other threads' arenas, which this thread does not use).
qint64 freeBytesOfThisThreadsArena()
{
    char* text = nullptr;
    size_t length = 0;
    FILE* stream = ::open_memstream(&text, &length);
    if (stream == nullptr)
        return 0;
    ::malloc_info(0, stream);
    std::fclose(stream);
    const QByteArray info(text, qsizetype(length));
    std::free(text);
    const QByteArray heap = info.mid(info.indexOf("<heap nr=\"0\">"));
    const QByteArray totals = heap.left(heap.indexOf("</heap>"));
    qint64 free = 0;
    static const QRegularExpression total(QStringLiteral("<total type=\"(fast|rest)\" count=\"\\d+\" size=\"(\\d+)\"/>"));
    for (const QRegularExpressionMatch& match : total.globalMatch(QString::fromLatin1(totals)))
        free += match.captured(2).toLongLong();
    return free;
}

// Holds the larger free blocks of this thread's arena while it lives, so that work under a
// limit cannot take them: earlier tests (a picture decoded by a worker) leave free memory
// that may be larger than the allowance itself.
class ArenaBallast final {
public:
    ArenaBallast()
    {
        qint64 kept = freeBytesOfThisThreadsArena();
        for (size_t size = 64 * mebibyte; size >= 64 * 1024; size /= 2)
            while (qint64(size) <= kept) {
                void* block = std::malloc(size);
                const qint64 left = freeBytesOfThisThreadsArena();
                if (block == nullptr || left >= kept) {
                    std::free(block); // from the arena's top or a mapping of its own
                    break;
                }
                blocks_.push_back(block);
                kept = left;
            }
    }
    ~ArenaBallast()
    {
        for (void* block : blocks_)
            std::free(block);
    }
    ArenaBallast(const ArenaBallast&) = delete;
    ArenaBallast& operator=(const ArenaBallast&) = delete;

private:
    std::vector<void*> blocks_;
};

// Qt converts a large bitmap in pieces on its global thread pool. A thread it cannot start
// under the limit (its stack counts against it) takes its piece with it, and the conversion
// waits for it forever: every thread of the pool is started before the limit and kept idle
// (waitForDone would end them).
void startEveryThreadOfThePool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    auto together = std::make_shared<std::latch>(threads);
    auto left = std::make_shared<std::latch>(threads);
    for (int i = 0; i < threads; ++i)
        pool->start([together, left] {
            together->arrive_and_wait();
            left->count_down();
        });
    left->wait();
}

// Whether `work` succeeds with the process allowed `allowance` bytes of private writable
// memory beyond what it holds now: an allocation beyond fails (Qt's bitmaps come out null,
// the libraries report errors, the standard library throws).
bool succeedsWithin(qint64 allowance, const std::function<bool()>& work)
{
    // Large blocks are mapped on their own and given back when freed (by default the
    // allocator keeps freed blocks of up to 32 MiB for the next ones). What it keeps free
    // now is given back where it can be, its larger blocks are held, and the rest, which
    // allocations reuse unseen by the limit, counts against the allowance.
    static const bool ownMappings = ::mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1;
    EXPECT_TRUE(ownMappings);
    startEveryThreadOfThePool();
    ::malloc_trim(0);
    const ArenaBallast ballast;
    const qint64 keptFree = freeBytesOfThisThreadsArena();
    rlimit before{};
    if (::getrlimit(RLIMIT_DATA, &before) != 0)
        return false;
    rlimit limited = before;
    limited.rlim_cur = rlim_t(privateMemoryBytes() + allowance - keptFree);
    if (::setrlimit(RLIMIT_DATA, &limited) != 0)
        return false;
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_DATA, &before); });
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool underSanitizers()
{
#if defined(KELMAR_SANITIZER_RUNTIME)
    return true;
#else
    return false;
#endif
}

QByteArray flatJpeg(int width, int height, bool progressive)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(40, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The JPEG with the size its frame header states changed (its data left as it is).
QByteArray jpegStating(QByteArray jpeg, quint16 width, quint16 height)
{
    for (qsizetype at = 2; at + 9 < jpeg.size();) {
        const quint8 marker = quint8(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            qToBigEndian(height, jpeg.data() + at + 5);
            qToBigEndian(width, jpeg.data() + at + 7);
            return jpeg;
        }
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// The JPEG's headers and its first scan's header, with no coded data before its end marker.
QByteArray jpegWithoutData(const QByteArray& jpeg)
{
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    return jpeg.left(scan + 2 + qFromBigEndian<quint16>(jpeg.constData() + scan + 2)) + "\xFF\xD9";
}

// The GIF with another logical screen (its frame left as it is).
QByteArray gifWithScreen(quint16 width, quint16 height, QByteArray gif)
{
    qToLittleEndian(width, gif.data() + 6);
    qToLittleEndian(height, gif.data() + 8);
    return gif;
}

// The BMP with the size its header states changed (its rows left as they are).
QByteArray bmpStating(QByteArray bmp, qint32 width, qint32 height)
{
    qToLittleEndian(width, bmp.data() + 18);
    qToLittleEndian(height, bmp.data() + 22);
    return bmp;
}

// An icon file whose directory states one picture of 16 x 16, holding the PNG.
QByteArray iconHolding(const QByteArray& png)
{
    QByteArray entry(16, '\0');
    entry[0] = 16;
    entry[1] = 16;
    entry[4] = 1;  // colour planes
    entry[6] = 32; // bits a pixel
    qToLittleEndian(quint32(png.size()), entry.data() + 8);
    qToLittleEndian(quint32(6 + 16), entry.data() + 12);
    return QByteArray("\0\0\1\0\1\0", 6) + entry + png;
}

// Every way a picture is decoded, each as the program calls it: whether it gave a picture.
struct Place {
    const char* name;
    std::function<bool(const QByteArray&)> decodes;
};

const std::vector<Place>& places()
{
    static const std::vector<Place> all = {
        {"a copy (image data or a copied file)", [](const QByteArray& bytes) { return bool(clipboardPngOfImageData(bytes)); }},
        {"a screenshot, with its bitmap for the clipboard",
         [](const QByteArray& bytes) {
             const auto picture = clipboardPictureOfImageData(bytes, true);
             return picture && !picture->bitmap.isNull();
         }},
        {"a row's thumbnail (a backup's photo alike)",
         [](const QByteArray& bytes) { return bool(ClipboardThumbnailDecoder::decode(bytes, 128)); }},
        {"the detail pane's preview", [](const QByteArray& bytes) { return bool(ClipboardThumbnailDecoder::decode(bytes, 1024)); }},
    };
    return all;
}

// A picture whose stated size its data cannot fill is refused as damaged before anything is
// decoded, wherever it is decoded; Qt would make the missing pixels up (a GIF's background,
// a JPEG's grey), and for the two GIFs spend seconds and hundreds of megabytes doing so.
// Pictures as small as real data makes them are not refused.
TEST(ClipboardImageReader, APictureWhoseDataCannotFillItsSizeIsRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool canFill;
    };
    const QByteArray jpeg = flatJpeg(1600, 1200, false);
    const QByteArray bmp = [] {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(qRgb(40, 160, 90));
        return encodedImage(picture, "bmp");
    }();
    const Case cases[] = {
        {"a GIF of 126 bytes stating 65525 x 1533", testing::gifStatingOnly(65525, 1533, 126), false},
        {"a GIF of 54 bytes stating 1023 x 64002", testing::gifStatingOnly(1023, 64002, 54), false},
        {"a GIF of 500 bytes stating 4096 x 4096", testing::gifStatingOnly(4096, 4096, 500), false},
        {"a GIF of 40 bytes whose screen of no height takes its frame's, 2 x 1026, at 65280 wide",
         gifWithScreen(65280, 0, testing::gifStatingOnly(2, 1026, 40)), false},
        {"a JPEG with no coded data", jpegWithoutData(jpeg), false},
        {"a progressive JPEG with no coded data", jpegWithoutData(flatJpeg(1600, 1200, true)), false},
        {"a BMP of 72 bytes stating 2621440 x 20", bmpStating(bmp.left(72), 2621440, 20), false},
        {"a BMP whose last row is cut short", bmp.chopped(4), false},
        {"a black GIF", testing::blackGif(1024, 768), true},
        {"a flat JPEG", jpeg, true},
        {"a BMP", bmp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipboardImageReader reader(c.bytes);
        ASSERT_TRUE(reader.statedSize().isValid());
        EXPECT_EQ(reader.layout().canFill, c.canFill);
        EXPECT_EQ(reader.refusal(), c.canFill ? std::nullopt : std::optional(ClipboardPictureRefusal::damaged));
        const auto png = clipboardPngOfImageData(c.bytes);
        EXPECT_EQ(png ? std::nullopt : std::optional(png.error()),
                  c.canFill ? std::nullopt : std::optional(ClipboardPictureRefusal::damaged));
        for (const Place& place : places()) {
            SCOPED_TRACE(place.name);
            EXPECT_EQ(place.decodes(c.bytes), c.canFill);
        }
    }
    // The largest black GIF within the limit can fill its size (its bytes say so; it is not
    // decoded here).
    const ClipboardImageReader largest(testing::blackGif(16384, 8192));
    EXPECT_TRUE(largest.layout().canFill);
    EXPECT_EQ(largest.refusal(), std::nullopt);
}

// What decoding a picture takes is known from its header before anything is decoded: the
// bitmap in the pixel format Qt decodes it into, and what the format's library holds
// beside it. Beyond the decoding limit it is refused as too large, wherever it is decoded.
TEST(ClipboardImageReader, APictureWhoseDecodingTakesMoreThanTheLimitIsRefusedAsTooLarge)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 decodingBytes; // whole
    };
    constexpr qint64 pixels = qint64(16384) * 8192;
    const Case cases[] = {
        {"a PNG of 16-bit RGBA, 10000 x 8000", testing::blackPngOfPixels(10000, 8000, 64, 16, 6), qint64(10000) * 8000 * 8},
        {"a TIFF of 16384 x 8192 in one deflated strip", testing::blackDeflateTiff(16384, 8192), pixels * 4 + pixels * 3},
        {"a progressive JPEG stating 16384 x 8192", jpegStating(flatJpeg(64, 64, true), 16384, 8192),
         pixels * 4 + (pixels + pixels / 2) * 2}, // 4:2:0: a block of each colour for four of grey
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipboardImageReader reader(c.bytes);
        EXPECT_TRUE(ImageDecodeLimit::admits(reader.statedSize()));
        EXPECT_EQ(reader.decodingBytes(), c.decodingBytes);
        EXPECT_EQ(reader.refusal(), ClipboardPictureRefusal::tooLarge);
        const auto png = clipboardPngOfImageData(c.bytes);
        EXPECT_EQ(png ? std::nullopt : std::optional(png.error()), ClipboardPictureRefusal::tooLarge);
        for (const Place& place : places()) {
            SCOPED_TRACE(place.name);
            EXPECT_FALSE(place.decodes(c.bytes));
        }
    }
    // An icon file is decoded at the size of the picture it holds, whatever its directory
    // states: what that takes is known only once decoded, so it takes the most a decode may.
    const QByteArray icon = iconHolding(testing::blackPngOfPixels(12000, 12000, 1, 1, 0));
    const ClipboardImageReader iconReader(icon);
    EXPECT_FALSE(iconReader.statedSize().isValid());
    EXPECT_EQ(iconReader.decodingBytes(), ImageDecodeLimit::maximumDecodingBytes);
    EXPECT_FALSE(clipboardPngOfImageData(icon));
    EXPECT_FALSE(ClipboardThumbnailDecoder::decode(icon, 128));
    const auto small = ClipboardThumbnailDecoder::decode(iconHolding(testing::blackPng(40, 30)), 128);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(40, 30));

    // At the limit: a picture of the most pixels, 4 bytes each, interlaced.
    const ClipboardImageReader largest(testing::blackPngOfPixels(16384, 8192, 32, 8, 6, true));
    EXPECT_EQ(largest.decodingBytes(), ImageDecodeLimit::maximumDecodingBytes);
    EXPECT_EQ(largest.refusal(), std::nullopt);
}

// Wherever a picture is decoded, the process holds at most its one whole bitmap (and what
// the format's library holds beside it) and a little more: Qt made interlaced, 16-bit,
// grey and palette PNGs smaller by converting the whole bitmap first (twice the memory),
// and a picture was decoded whole again to make a screenshot's bitmap. Run with the
// process's private memory limited to that, any more fails.
TEST(ClipboardImageReader, EveryPlaceDecodesAPictureWithinTheMemoryOfOneBitmap)
{
    if (underSanitizers())
        GTEST_SKIP() << "the sanitizers' own bookkeeping takes memory of its own";
    constexpr qint64 margin = 3 * mebibyte;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"an interlaced PNG of 8-bit RGBA", testing::blackPngOfPixels(1280, 1280, 32, 8, 6, true)},
        {"a PNG of 16-bit RGBA", testing::blackPngOfPixels(1280, 1280, 64, 16, 6)},
        {"a PNG of colour indices", testing::blackPngOfPixels(1280, 1280, 8, 8, 3)},
        {"a PNG of 8-bit grey", testing::blackPngOfPixels(1280, 1280, 8, 8, 0)},
        {"a TIFF in one deflated strip", testing::blackDeflateTiff(1280, 1280)},
        {"a progressive JPEG", flatJpeg(1280, 1280, true)},
        {"a GIF", testing::blackGif(1280, 1280)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 whole = ClipboardImageReader(c.bytes).decodingBytes();
        // The preview takes the thumbnail's way, larger.
        for (const Place& place : std::span(places()).first(3)) {
            SCOPED_TRACE(place.name);
            // A screenshot also holds the TIFF made of its bitmap, uncompressed.
            const qint64 tiff = std::string_view(place.name).starts_with("a screenshot") ? 1280 * 1280 * 4 : 0;
            EXPECT_TRUE(succeedsWithin(whole + tiff + margin, [&] { return place.decodes(c.bytes); }));
        }
    }
    // The limit bites: half a bitmap is not enough. (A bitmap larger than another thread's
    // arena may hold, 64 MiB, since the allocator falls back on them when this one fails.)
    const QByteArray png = testing::blackPngOfPixels(4200, 4200, 32, 8, 6, true);
    EXPECT_FALSE(succeedsWithin(4200 * 4200 * 2, [&] { return bool(clipboardPngOfImageData(png)); }));
}

// Decodes on several threads take turns at the decoding memory: a turn that does not fit
// beside those held waits until they end; a small one never waits. The thumbnails' thread
// waits for its turn too.
TEST(ClipboardImageReader, LargeDecodesOnSeveralThreadsTakeTurns)
{
    using ImageDecodeLimit::DecodingTurn;
    ASSERT_EQ(DecodingTurn::heldBytes(), 0);
    auto first = std::make_optional<DecodingTurn>(ImageDecodeLimit::maximumDecodingBytes - 100 * mebibyte);
    std::atomic<bool> secondHeld = false;
    std::thread second([&] {
        const DecodingTurn turn(200 * mebibyte);
        secondHeld = true;
    });
    ASSERT_TRUE(testing::waitUntil([] { return DecodingTurn::waitingTurns() == 1; }, 10'000));
    {
        const DecodingTurn small(ImageDecodeLimit::decodingBytesWithoutTurn);
        const DecodingTurn fits(100 * mebibyte);
        EXPECT_EQ(DecodingTurn::heldBytes(), ImageDecodeLimit::maximumDecodingBytes);
    }
    EXPECT_FALSE(secondHeld);
    first.reset();
    second.join();
    EXPECT_TRUE(secondHeld);
    EXPECT_EQ(DecodingTurn::heldBytes(), 0);

    // A PNG of 16-bit RGBA, decoded whole (18 MiB) to make its thumbnail.
    const QByteArray png = testing::blackPngOfPixels(1500, 1500, 64, 16, 6);
    ClipboardThumbnailDecoder decoder;
    first.emplace(ImageDecodeLimit::maximumDecodingBytes);
    const QFuture<std::optional<QImage>> thumbnail = decoder.decodeBytes(png, 128);
    ASSERT_TRUE(testing::waitUntil([] { return DecodingTurn::waitingTurns() == 1; }, 10'000));
    EXPECT_FALSE(thumbnail.isFinished());
    first.reset();
    ASSERT_TRUE(testing::waitUntil([&] { return thumbnail.isFinished(); }, 30'000));
    ASSERT_EQ(thumbnail.resultCount(), 1);
    EXPECT_TRUE(thumbnail.result());
}

} // namespace
} // namespace kelmar
