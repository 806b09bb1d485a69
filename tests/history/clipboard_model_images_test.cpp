/*
 * Exercises ClipboardModel's image loading against a history of grayscale PNG payloads, with a
 * RecordingKeychain installed as the shared keychain so that tests can see which threads opened a
 * payload. loadPreview and loadThumbnail are awaited with QCoro::waitFor, and they fill two
 * separate caches keyed by record id and requested size. The tests check scaled sizes, repeats
 * served from the cache without reads, a single whole decode for PNGs that Qt decodes whole, and
 * which actions empty which cache.
 */
#include "clipboard_model_fixture.h"
#include "encoded_image.h"

#include "history/clipboard_image_reader.h"
#include "support/black_png.h"
#include "support/recording_keychain.h"

#include <QThread>

#include <qcoro/qcorotask.h>


namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;
using testing::encodedImage;
using testing::RecordingKeychain;

QByteArray grayPngOf(int width, int height)
{
    // Every pixel is set to gray level 120, so the payload's content doesn't matter, only its
    // size.
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(120);
    return encodedImage(image, "png");
}

class ClipboardModelImagesTest : public ClipboardModelTest {
protected:
    void SetUp() override
    {
        ClipboardModelTest::SetUp();
        keychain_ = std::make_shared<RecordingKeychain>();
        // Installed before start() so that the model's payload reads go through it.
        Keychain::setShared(keychain_);
    }

    ClipboardRecord image(int width, int height, double ageSeconds = 1)
    {
        return record(ClipboardKind::image, u"Copied image • %1 × %2"_s.arg(width).arg(height), ageSeconds, false,
                      grayPngOf(width, height));
    }

    static std::optional<QSize> sizeOf(const std::optional<QImage>& image)
    {
        return image ? std::optional<QSize>(image->size()) : std::nullopt;
    }

    std::shared_ptr<RecordingKeychain> keychain_;
};

TEST_F(ClipboardModelImagesTest, PreviewsAreBoundedCachedAndDecodedOffTheGuiThread)
{
    const ClipboardRecord large = image(4000, 3000);
    writeIndex({large});
    auto model = start();
    // Discards the readers recorded while starting, so the next set holds only the preview's
    // reads.
    keychain_->takeReaders();

    const auto preview = QCoro::waitFor(model->loadPreview(large, 512));
    // The longer side is bounded by 512, so 4000×3000 becomes 512×(3000·512/4000) = 512×384.
    EXPECT_EQ(sizeOf(preview), QSize(512, 384));
    const std::set<QThread*> readers = keychain_->takeReaders();
    EXPECT_FALSE(readers.empty());
    EXPECT_FALSE(readers.count(QThread::currentThread())) << "the payload was opened on the GUI thread";
    EXPECT_TRUE(model->imageCache().contains(ClipboardImageCache::key(large.id, 512)));
    EXPECT_EQ(model->thumbnailCache().count(), 0);

    // A repeat is served from the cache without opening the payload again.
    EXPECT_EQ(sizeOf(QCoro::waitFor(model->loadPreview(large, 512))), QSize(512, 384));
    EXPECT_TRUE(keychain_->takeReaders().empty());
    // Another size is another entry, and the full-image cache holds only one.
    EXPECT_EQ(sizeOf(QCoro::waitFor(model->loadPreview(large, 256))), QSize(256, 192));
    // Still one entry after loading at 256, so the 512 entry was replaced.
    EXPECT_EQ(model->imageCache().count(), 1);
    EXPECT_TRUE(model->imageCache().contains(ClipboardImageCache::key(large.id, 256)));
}

TEST_F(ClipboardModelImagesTest, ThumbnailsUseTheirOwnCacheAndSizes)
{
    const ClipboardRecord picture = image(300, 200);
    const ClipboardRecord text = this->text(u"just text"_s, 2);
    writeIndex({picture, text});
    auto model = start();

    struct Row {
        const char* name;
        bool thumbnail;
        int size;
        std::optional<QSize> expected;
    };
    // For the 300×200 picture, 64 gives 200·64/300 = 42.7, so 43; 128 gives 85.3, so 85; 1000
    // doesn't enlarge it. A thumbnail at size 0 gives nothing, but a preview's size is raised to
    // 1.
    const Row rows[] = {
        {"thumbnail at 64", true, 64, QSize(64, 43)},
        {"thumbnail at 128", true, 128, QSize(128, 85)},
        {"thumbnail larger than the picture", true, 1000, QSize(300, 200)},
        {"thumbnail at 0", true, 0, std::nullopt},
        {"preview at 0 decodes at 1", false, 0, QSize(1, 1)},
    };
    for (const Row& row : rows) {
        const auto loaded = QCoro::waitFor(row.thumbnail ? model->loadThumbnail(picture, row.size)
                                                         : model->loadPreview(picture, row.size));
        EXPECT_EQ(sizeOf(loaded), row.expected) << row.name;
    }
    // Thumbnails at 64, 128 and 1000 are stored; the size-0 request stored nothing.
    EXPECT_EQ(model->thumbnailCache().count(), 3);
    EXPECT_TRUE(model->thumbnailCache().contains(ClipboardImageCache::key(picture.id, 128)));
    // The preview is keyed under the raised size 1, not the requested 0.
    EXPECT_TRUE(model->imageCache().contains(ClipboardImageCache::key(picture.id, 1)));

    // Not an image: nothing, and no file is read.
    keychain_->takeReaders();
    EXPECT_EQ(QCoro::waitFor(model->loadThumbnail(text, 64)), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(model->loadPreview(text, 64)), std::nullopt);
    EXPECT_TRUE(keychain_->takeReaders().empty());
}

// A kept picture that Qt decodes whole before making it smaller (an interlaced or 16-bit
// PNG) is decoded whole once in a run, however many sizes its rows, the tray and the
// detail pane ask for; the sizes after the first are made from its sketch.
TEST_F(ClipboardModelImagesTest, AKeptPictureIsDecodedWholeOnceForAllItsSizes)
{
    QImage deep(640, 480, QImage::Format_RGBX64);
    deep.fill(QColor(30, 140, 200));
    const ClipboardRecord interlaced =
        record(ClipboardKind::image, u"Copied image • 3000 × 1000"_s, 1, false,
               testing::blackPngOfPixels(3000, 1000, 32, 8, 6, true));
    const ClipboardRecord sixteenBits =
        record(ClipboardKind::image, u"Copied image • 640 × 480"_s, 2, false, encodedImage(deep, "png"));
    writeIndex({interlaced, sixteenBits});
    auto model = start();

    for (const ClipboardRecord& picture : {interlaced, sixteenBits}) {
        SCOPED_TRACE(picture.preview.text().toStdString());
        // The counter is global, so only the difference across this picture's three loads is
        // checked.
        const int before = ClipboardImageReader::wholeDecodeCount();
        ASSERT_TRUE(QCoro::waitFor(model->loadThumbnail(picture, 112)));
        ASSERT_TRUE(QCoro::waitFor(model->loadThumbnail(picture, 128)));
        const auto detail = QCoro::waitFor(model->loadPreview(picture, 640));
        EXPECT_EQ(ClipboardImageReader::wholeDecodeCount() - before, 1);
        ASSERT_TRUE(detail);
        // 1000·640/3000 = 213.3, so 213; the 640×480 picture already fits.
        EXPECT_EQ(detail->size(), picture.id == interlaced.id ? QSize(640, 213) : QSize(640, 480));
        if (picture.id == sixteenBits.id) {
            // The center pixel must keep the fill color after the 16-bit picture is reduced.
            EXPECT_EQ(detail->pixelColor(320, 240).rgb(), QColor(30, 140, 200).rgb());
        }
    }
}

TEST_F(ClipboardModelImagesTest, CachesAreReleasedAsTheHistoryAndTheShellAsk)
{
    const ClipboardRecord first = image(40, 30, 1);
    const ClipboardRecord second = image(50, 30, 2);
    writeIndex({first, second});
    auto model = start();
    ASSERT_TRUE(QCoro::waitFor(model->loadPreview(first, 64)));
    ASSERT_TRUE(QCoro::waitFor(model->loadThumbnail(first, 32)));
    ASSERT_TRUE(QCoro::waitFor(model->loadThumbnail(second, 32)));

    // Removing an item drops the full-size preview; thumbnails stay until the shell releases them.
    model->remove(second);
    // The cached preview belonged to the first item, yet removing the second still empties the
    // whole full-size cache.
    EXPECT_EQ(model->imageCache().count(), 0);
    EXPECT_EQ(model->thumbnailCache().count(), 2);

    // Reloaded so that both caches hold something before they are emptied.
    ASSERT_TRUE(QCoro::waitFor(model->loadPreview(first, 64)));
    model->emptyImageCaches();
    EXPECT_EQ(model->imageCache().count(), 0);
    EXPECT_EQ(model->thumbnailCache().count(), 0);
    EXPECT_EQ(model->items().size(), 1u); // nothing else changes
}

} // namespace
} // namespace kelmar
