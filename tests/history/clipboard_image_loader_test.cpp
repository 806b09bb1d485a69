/*
 * Tests loadClipboardImage, which opens a record's sealed payload through a given reader function,
 * decodes it at a requested size on ClipboardThumbnailDecoder's thread and stores the result in a
 * ClipboardImageCache keyed by record id and size. The fixture installs a recording keychain as
 * the shared one, writes sealed PNG payloads into the support folder and counts payload opens
 * through countingReader. DecoderGate blocks the decoding thread so that a test can cancel a
 * request while it is still queued or after its decode has run. The tests cover records that yield
 * nothing, the thread that reads, per-size caching, the minimum preview size, cancellation,
 * concurrent loads of one key and a decoder that goes away.
 */
#include "history/clipboard_image_loader.h"

#include "encoded_image.h"
#include "history/clipboard_secure_storage.h"
#include "platform/keychain.h"
#include "platform/paths.h"
#include "platform/uuid_text.h"
#include "support/recording_keychain.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <mutex>
#include <set>

namespace kelmar {
namespace {

using testing::encodedImage;
using testing::RecordingKeychain;

// Opens payloads through the cipher and counts how often it was asked to.
std::atomic<int> payloadReads{0};
// The count is raised before reading, so an open that fails still counts; SetUp sets it back to
// zero for each test.
Expected<QByteArray, ClipboardSecureStorageError> countingReader(const QString& path)
{
    ++payloadReads;
    return ClipboardSecureStorage::read(path);
}

class ClipboardImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keychain_ = std::make_shared<RecordingKeychain>();
        // Installed as the shared keychain so that a test can ask which threads read it
        // (takeReaders).
        Keychain::setShared(keychain_);
        folder_ = applicationSupportDirectory() + "/com.kelmar.clipboard/Clipboard";
        decoder_ = std::make_unique<ClipboardThumbnailDecoder>();
        payloadReads = 0;
    }

    QString pathOf(const ClipboardRecord& record) const { return folder_ + "/" + record.dataFile.value_or(""); }

    QCoro::Task<std::optional<QImage>> start(const ClipboardRecord& record, int size, ClipboardImageSizing sizing,
                                             ClipboardImageCache& cache, std::stop_token cancellation = {})
    {
        // Every load made through the fixture opens payloads with countingReader, so payloadReads
        // tells whether the file was reached.
        return loadClipboardImage(record, pathOf(record), size, sizing, *decoder_, cache, cancellation,
                                  &countingReader);
    }

    // An image record whose sealed PNG payload is width × height pixels.
    ClipboardRecord imageRecord(int width, int height)
    {
        QImage image(width, height, QImage::Format_Grayscale8);
        image.fill(200);
        const QUuid id = QUuid::createUuid();
        const QString name = uuidText(id) + ".png";
        // The payload is sealed on the test's thread; a test that checks reader threads must clear
        // this read first.
        EXPECT_TRUE(ClipboardSecureStorage::write(encodedImage(image, "png"), folder_ + "/" + name));
        return ClipboardRecord{id, ClipboardKind::image, "Copied image", Timestamp::now(), name, false, {}};
    }

    std::optional<QImage> load(const ClipboardRecord& record, int size, ClipboardImageSizing sizing,
                               ClipboardImageCache& cache, std::stop_token cancellation = {})
    {
        // waitFor runs an event loop until the task ends, which lets results posted back from the
        // decoding thread arrive.
        return QCoro::waitFor(start(record, size, sizing, cache, cancellation));
    }

    // Holds the decoding thread until release(), so requests queue up behind it.
    struct DecoderGate {
        explicit DecoderGate(ClipboardThumbnailDecoder& decoder) : context(new QObject)
        {
            context->moveToThread(decoder.decodingThread());
            // The queued lambda blocks the decoding thread on the semaphore, so any request queued
            // after the gate waits until release().
            QMetaObject::invokeMethod(context, [this] { open.acquire(); }, Qt::QueuedConnection);
        }
        ~DecoderGate() { context->deleteLater(); } // on the decoding thread, where it lives
        void release() { open.release(); }
        // Returns once everything queued on the decoding thread so far has run.
        void drain()
        {
            QSemaphore done;
            // Queued events run in order, so this lambda runs only after everything queued before
            // it has finished.
            QMetaObject::invokeMethod(context, [&done] { done.release(); }, Qt::QueuedConnection);
            done.acquire();
        }
        QObject* context;
        QSemaphore open;
    };

    std::shared_ptr<RecordingKeychain> keychain_;
    QString folder_;
    std::unique_ptr<ClipboardThumbnailDecoder> decoder_;
};

TEST_F(ClipboardImageLoaderTest, RecordsWithoutImagePayloadYieldNothing)
{
    ClipboardImageCache cache = ClipboardImageCache::makeThumbnailCache();
    ClipboardRecord text{QUuid::createUuid(), ClipboardKind::text, "hello", Timestamp::now(), "missing.txt", false, {}};
    EXPECT_FALSE(load(text, 64, ClipboardImageSizing::thumbnail, cache));
    ClipboardRecord noPayload = imageRecord(10, 10);
    noPayload.dataFile.reset();
    EXPECT_FALSE(load(noPayload, 64, ClipboardImageSizing::thumbnail, cache));
    const ClipboardRecord refused = imageRecord(10, 10);
    // With no path given, the load ends without calling the reader, as the zero count below shows.
    EXPECT_FALSE(QCoro::waitFor(loadClipboardImage(refused, std::nullopt, 64, ClipboardImageSizing::thumbnail,
                                                   *decoder_, cache, {}, &countingReader)));
    EXPECT_EQ(payloadReads, 0);
    ClipboardRecord missing = imageRecord(10, 10);
    QFile::remove(folder_ + "/" + *missing.dataFile);
    EXPECT_FALSE(load(missing, 64, ClipboardImageSizing::thumbnail, cache));
    ClipboardRecord notAnImage = imageRecord(10, 10);
    // A payload that opens but holds no picture fails in decoding, not in reading.
    ASSERT_TRUE(ClipboardSecureStorage::write("plain words", folder_ + "/" + *notAnImage.dataFile));
    EXPECT_FALSE(load(notAnImage, 64, ClipboardImageSizing::thumbnail, cache));
    // None of the failed loads leaves an entry behind.
    EXPECT_EQ(cache.count(), 0);
}

TEST_F(ClipboardImageLoaderTest, PayloadIsOpenedAndDecodedOffTheGuiThread)
{
    ClipboardImageCache cache = ClipboardImageCache::makeImageCache();
    const ClipboardRecord record = imageRecord(4000, 3000);
    // Drops the readers recorded while the payload was written, so only the load's reads remain.
    keychain_->takeReaders();

    const auto image =
        QCoro::waitFor(loadClipboardImage(record, pathOf(record), 512, ClipboardImageSizing::preview, *decoder_, cache));
    ASSERT_TRUE(image);
    // 4000 × 3000 scaled so its longer side is 512: 3000 × 512 / 4000 = 384.
    EXPECT_EQ(image->size(), QSize(512, 384));
    const std::set<QThread*> readers = keychain_->takeReaders();
    // The payload's read through the keychain happened only on the decoding thread, not on the GUI
    // thread.
    EXPECT_EQ(readers, std::set<QThread*>{decoder_->decodingThread()});
    EXPECT_TRUE(cache.contains(ClipboardImageCache::key(record.id, 512)));
    EXPECT_EQ(cache.totalCost(), ClipboardImageCache::cost(*image));
}

TEST_F(ClipboardImageLoaderTest, EachSizeIsCachedAndRepeatsDoNotOpenTheFile)
{
    ClipboardImageCache cache = ClipboardImageCache::makeThumbnailCache();
    const ClipboardRecord record = imageRecord(400, 300);
    const auto small = load(record, 64, ClipboardImageSizing::thumbnail, cache);
    const auto large = load(record, 128, ClipboardImageSizing::thumbnail, cache);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->size(), QSize(64, 48));
    EXPECT_EQ(large->size(), QSize(128, 96));
    EXPECT_EQ(cache.count(), 2);

    // Two sizes mean two separate opens; nothing is shared between the entries of one record.
    EXPECT_EQ(payloadReads, 2);

    ASSERT_TRUE(QFile::remove(pathOf(record)));
    const auto repeat = load(record, 128, ClipboardImageSizing::thumbnail, cache);
    ASSERT_TRUE(repeat);
    // With the file deleted, the repeat can come only from the cache, and the same cacheKey shows
    // it is the very image stored before.
    EXPECT_EQ(repeat->cacheKey(), large->cacheKey());
    EXPECT_EQ(payloadReads, 2);
}

TEST_F(ClipboardImageLoaderTest, PreviewSizeIsAtLeastOne)
{
    ClipboardImageCache cache = ClipboardImageCache::makeImageCache();
    const ClipboardRecord record = imageRecord(40, 30);
    const auto image = load(record, 0, ClipboardImageSizing::preview, cache);
    ASSERT_TRUE(image);
    // A size of 0 is raised to 1, and the entry is stored under that raised size.
    EXPECT_EQ(image->size(), QSize(1, 1));
    EXPECT_TRUE(cache.contains(ClipboardImageCache::key(record.id, 1)));

    // Thumbnails take the size as asked, and nothing fits in zero pixels.
    ClipboardImageCache thumbnails = ClipboardImageCache::makeThumbnailCache();
    EXPECT_FALSE(load(record, 0, ClipboardImageSizing::thumbnail, thumbnails));
    EXPECT_EQ(thumbnails.count(), 0);
}

TEST_F(ClipboardImageLoaderTest, CancelledLoadsYieldNothingAndCacheNothing)
{
    ClipboardImageCache cache = ClipboardImageCache::makeThumbnailCache();
    const ClipboardRecord record = imageRecord(400, 300);

    // Cancelled while still queued: the payload is never opened.
    {
        DecoderGate gate(*decoder_);
        std::stop_source cancel;
        auto task = start(record, 64, ClipboardImageSizing::thumbnail, cache, cancel.get_token());
        // The stop is requested before the gate opens, so the request is already cancelled when
        // the decoding thread reaches it.
        cancel.request_stop();
        gate.release();
        EXPECT_FALSE(QCoro::waitFor(task));
        EXPECT_EQ(payloadReads, 0);
    }
    // Cancelled after the decode finished but before the result reached the GUI thread.
    {
        DecoderGate gate(*decoder_);
        std::stop_source cancel;
        auto task = start(record, 64, ClipboardImageSizing::thumbnail, cache, cancel.get_token());
        gate.release();
        // Once drain returns, the decode has finished but its result has not yet been handled on
        // this thread.
        gate.drain();
        EXPECT_EQ(payloadReads, 1); // the payload was opened and decoded
        // Cancelling now makes the finished decode's result be dropped rather than returned or
        // cached.
        cancel.request_stop();
        EXPECT_FALSE(QCoro::waitFor(task));
    }
    // Neither cancelled load stored its image.
    EXPECT_EQ(cache.count(), 0);
    EXPECT_TRUE(load(record, 64, ClipboardImageSizing::thumbnail, cache)); // an uncancelled load still works
}

TEST_F(ClipboardImageLoaderTest, ConcurrentLoadsOfOneKeyShareTheFirstResult)
{
    ClipboardImageCache cache = ClipboardImageCache::makeThumbnailCache();
    const ClipboardRecord record = imageRecord(400, 300);
    auto first = start(record, 96, ClipboardImageSizing::thumbnail, cache);
    // Both loads start before either is awaited, so the second finds the first still in flight.
    auto second = start(record, 96, ClipboardImageSizing::thumbnail, cache);
    const auto a = QCoro::waitFor(first);
    const auto b = QCoro::waitFor(second);
    ASSERT_TRUE(a && b);
    // Equal cacheKeys show both callers got the same image, and only one entry was stored.
    EXPECT_EQ(a->cacheKey(), b->cacheKey());
    EXPECT_EQ(cache.count(), 1);
}

TEST_F(ClipboardImageLoaderTest, LoadEndsEmptyWhenTheDecoderGoesAway)
{
    ClipboardImageCache cache = ClipboardImageCache::makeThumbnailCache();
    const ClipboardRecord record = imageRecord(400, 300);
    // Stop the decoding thread's loop before it reaches the request.
    QObject stopper; // deleted after its thread has ended
    stopper.moveToThread(decoder_->decodingThread());
    // This quit is queued ahead of the load's request, so the thread's loop ends before the
    // request runs.
    QMetaObject::invokeMethod(&stopper, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    auto task = start(record, 64, ClipboardImageSizing::thumbnail, cache);
    decoder_->decodingThread()->wait();
    // Destroying the decoder while the request is still pending must end the task with no image
    // rather than leave it waiting.
    decoder_.reset();
    EXPECT_FALSE(QCoro::waitFor(task));
    EXPECT_EQ(cache.count(), 0);
}

} // namespace
} // namespace kelmar
