#include "platform/pasteboard.h"
#include "platform/image_decode_limit.h"
#include "support/black_png.h"
#include "support/foreign_clipboard_content.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(Pasteboard, EachWriteReplacesTheContentAndCountsOnce)
{
    Pasteboard& pasteboard = Pasteboard::general();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QSignalSpy changes(&pasteboard, &Pasteboard::changed);

    const qint64 start = pasteboard.changeCount();
    pasteboard.writeText(u"plain"_s);
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    EXPECT_EQ(clipboard->text(), u"plain"_s);

    pasteboard.writeRichText("{\\rtf1 rich}", u"rich"_s);
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    const QMimeData* rich = clipboard->mimeData();
    EXPECT_EQ(rich->data(u"text/rtf"_s), QByteArray("{\\rtf1 rich}"));
    EXPECT_EQ(rich->data(u"application/rtf"_s), QByteArray("{\\rtf1 rich}"));
    EXPECT_EQ(rich->text(), u"rich"_s);

    pasteboard.writeRichText("{\\rtf1 only}", std::nullopt);
    EXPECT_FALSE(clipboard->mimeData()->hasText());

    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    pasteboard.writePng(png);
    const QMimeData* picture = clipboard->mimeData();
    EXPECT_EQ(picture->data(u"image/png"_s), png);
    EXPECT_FALSE(picture->hasText());
    // Decoded on a worker: the image comes once the write has returned, and is no change.
    EXPECT_FALSE(picture->hasImage());
    ASSERT_TRUE(testing::waitUntil([&] { return !pasteboard.isDecodingImage(); }, 10'000));
    EXPECT_EQ(clipboard->mimeData(), picture);
    EXPECT_EQ(qvariant_cast<QImage>(picture->imageData()).size(), QSize(4, 3));
    EXPECT_EQ(pasteboard.changeCount(), start + 4);

    // Not an image: kept as bytes, no image offered.
    pasteboard.writePng("not a png");
    ASSERT_TRUE(testing::waitUntil([&] { return !pasteboard.isDecodingImage(); }, 10'000));
    EXPECT_EQ(clipboard->mimeData()->data(u"image/png"_s), QByteArray("not a png"));
    EXPECT_FALSE(clipboard->mimeData()->hasImage());

    QCoreApplication::processEvents();
    EXPECT_EQ(pasteboard.changeCount(), start + 5);
    EXPECT_EQ(changes.count(), 5);
}

// The image of a written picture is decoded off the GUI thread, within the decoding limit,
// and only ever joins the content of its own write.
TEST(Pasteboard, AWrittenPictureIsDecodedOffTheGuiThreadWithinTheLimit)
{
    Pasteboard& pasteboard = Pasteboard::general();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto decoded = [&] { return testing::waitUntil([&] { return !pasteboard.isDecodingImage(); }, 10'000); };

    // Beyond the limit: offered as the PNG it is, never decoded (Qt's allocation limit, which
    // the decoding limit sets to the same bound, would refuse it too).
    const QByteArray huge = testing::blackOneBitPng(16384, 8193);
    ASSERT_FALSE(ImageDecodeLimit::admitsEncoded(huge));
    pasteboard.writePng(huge);
    ASSERT_TRUE(decoded());
    EXPECT_EQ(clipboard->mimeData()->data(u"image/png"_s), huge);
    EXPECT_FALSE(clipboard->mimeData()->hasImage());

    // Replaced before its image is ready: the image never joins the newer content.
    const QByteArray png = testing::blackPng(640, 480);
    const qint64 start = pasteboard.changeCount();
    pasteboard.writePng(png);
    pasteboard.writeText(u"written after the picture"_s);
    ASSERT_TRUE(decoded());
    ASSERT_TRUE(testing::waitForPostedEvents());
    EXPECT_FALSE(clipboard->mimeData()->hasImage());
    EXPECT_EQ(clipboard->text(), u"written after the picture"_s);
    EXPECT_EQ(pasteboard.changeCount(), start + 2);

    // Within the limit and left in place: offered in every image format Qt knows.
    pasteboard.writePng(png);
    ASSERT_TRUE(decoded());
    EXPECT_EQ(qvariant_cast<QImage>(clipboard->mimeData()->imageData()).size(), QSize(640, 480));
    EXPECT_EQ(clipboard->mimeData()->data(u"image/png"_s), png);
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
}

// A written picture that waits for its turn at the decoding memory waits on the pasteboard's
// own thread. The decode holding the memory may be converting its bitmap, which Qt does in
// pieces on its global pool: a waiter on that pool would hold a thread the holder needs,
// and with every thread of the pool so taken neither would ever go on.
TEST(Pasteboard, AWrittenPictureWaitingForItsTurnLeavesQtsThreadPoolFree)
{
    Pasteboard& pasteboard = Pasteboard::general();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });

    std::promise<void> holding;
    std::promise<void> goOn;
    std::atomic<bool> converted = false;
    std::thread holder([&] {
        const ImageDecodeLimit::DecodingTurn turn(ImageDecodeLimit::maximumDecodingBytes);
        holding.set_value();
        goOn.get_future().wait();
        // Large, and of a format Qt has no converter of its own for: converted in pieces.
        QImage bitmap(1024, 1024, QImage::Format_RGB555);
        bitmap.fill(Qt::black);
        converted = !bitmap.convertToFormat(QImage::Format_ARGB32).isNull();
    });
    holding.get_future().wait();
    pasteboard.writePng(testing::blackPng(4096, 2048)); // its bitmap needs a turn
    const bool waits = testing::waitUntil([] { return ImageDecodeLimit::DecodingTurn::waitingTurns() == 1; }, 10'000);
    EXPECT_TRUE(waits);
    goOn.set_value();
    const bool holderWentOn = testing::waitUntil([&] { return converted.load(); }, 10'000);
    EXPECT_TRUE(holderWentOn) << "the holder's conversion waited for the pool's only thread";
    if (!holderWentOn)
        pool->setMaxThreadCount(threads); // more threads take the pieces, and both go on
    holder.join();
    ASSERT_TRUE(testing::waitUntil([&] { return !pasteboard.isDecodingImage(); }, 10'000));
    EXPECT_EQ(qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData()).size(), QSize(4096, 2048));
}

TEST(Pasteboard, OtherWritesToTheClipboardAreCounted)
{
    // Each outside change moves the counter on (X11 may announce a clear twice, which
    // only matters in that the count differs from before).
    Pasteboard& pasteboard = Pasteboard::general();
    const qint64 start = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText(u"from elsewhere"_s);
    QCoreApplication::processEvents();
    const qint64 afterText = pasteboard.changeCount();
    EXPECT_GT(afterText, start);
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    EXPECT_GT(pasteboard.changeCount(), afterText);
}

} // namespace
} // namespace kelmar

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ForeignClipboardContent;

TEST(PasteboardReading, TypesAreReadOncePerChangeAndOnlyOfferedDataIsFetched)
{
    Pasteboard& pasteboard = Pasteboard::general();
    auto* content = (new ForeignClipboardContent)
                        ->offer(u"TARGETS"_s)
                        .offer(u"text/plain"_s, QByteArray("hello"))
                        .offer(u"TIMESTAMP"_s)
                        .offer(u"image/png"_s)
                        .offer(u"MULTIPLE"_s)
                        .offer(u"text/uri-list"_s, QByteArray("file:///tmp/a.png\r\n# a comment\r\n"
                                                              "https://example.com/b.png\r\nfile:///tmp/c%20d.txt\r\n"))
                        .offer(u"SAVE_TARGETS"_s)
                        .putOnClipboard();

    EXPECT_EQ(pasteboard.types(), (QStringList{u"text/plain"_s, u"image/png"_s, u"text/uri-list"_s}));
    EXPECT_EQ(pasteboard.string(), u"hello"_s);
    EXPECT_EQ(pasteboard.data(u"image/png"_s), std::nullopt); // announced, no data
    EXPECT_EQ(pasteboard.data(u"text/html"_s), std::nullopt); // not offered: not asked
    EXPECT_EQ(pasteboard.data(u"TARGETS"_s), std::nullopt);
    const QList<QUrl> files = pasteboard.fileURLs();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].toLocalFile(), u"/tmp/a.png"_s);
    EXPECT_EQ(files[1].toLocalFile(), u"/tmp/c d.txt"_s);
    EXPECT_EQ(pasteboard.image(), std::nullopt);
    EXPECT_EQ(content->typeListReads(), 1);
    EXPECT_EQ(content->fetches(), (QStringList{u"text/plain"_s, u"image/png"_s, u"text/uri-list"_s}));

    // Late data of the same change is fetched when asked again.
    content->provide(u"image/png"_s, QByteArray("late"));
    EXPECT_EQ(pasteboard.data(u"image/png"_s), QByteArray("late"));
    EXPECT_EQ(content->typeListReads(), 1);

    // A new change is read afresh; without plain text there is no string.
    auto* next = (new ForeignClipboardContent)->offer(u"text/rtf"_s, QByteArray("{\\rtf1 x}")).putOnClipboard();
    EXPECT_EQ(pasteboard.types(), QStringList{u"text/rtf"_s});
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    EXPECT_TRUE(pasteboard.fileURLs().isEmpty());
    EXPECT_EQ(next->typeListReads(), 1);
}

// Slower than the two seconds after which an owner that brings nothing counts as silent.
constexpr int pastTheFetchTimeout = 2100;

TEST(PasteboardReading, AnOwnerThatLetsAFetchTimeOutIsNotAskedAgainAboutTheSameChange)
{
    Pasteboard& pasteboard = Pasteboard::general();
    auto* frozen =
        (new ForeignClipboardContent)->offer(u"image/png"_s).offer(u"text/plain"_s, QByteArray("text")).putOnClipboard();
    frozen->setAnswerDelay(pastTheFetchTimeout);
    EXPECT_EQ(pasteboard.data(u"image/png"_s), std::nullopt);
    frozen->setAnswerDelay(0);
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    EXPECT_EQ(pasteboard.data(u"image/png"_s), std::nullopt);
    EXPECT_EQ(frozen->fetches(), QStringList{u"image/png"_s});

    // A slow answer that brings data is no time-out.
    auto* slow = (new ForeignClipboardContent)
                     ->offer(u"image/png"_s, QByteArray("png"))
                     .offer(u"text/plain"_s, QByteArray("text"))
                     .putOnClipboard();
    slow->setAnswerDelay(pastTheFetchTimeout);
    EXPECT_EQ(pasteboard.data(u"image/png"_s), QByteArray("png"));
    slow->setAnswerDelay(0);
    EXPECT_EQ(pasteboard.string(), u"text"_s);
}

TEST(PasteboardReading, ImageObjectsOfThisProcess)
{
    Pasteboard& pasteboard = Pasteboard::general();
    QImage picture(5, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    auto* mime = new QMimeData;
    mime->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(mime);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pasteboard.types().contains(u"application/x-qt-image"_s));
    ASSERT_TRUE(pasteboard.image().has_value());
    EXPECT_EQ(pasteboard.image()->size(), QSize(5, 2));

    for (const auto& [type, isImage] : std::vector<std::pair<QString, bool>>{{u"image/png"_s, true},
                                                                             {u"IMAGE/JPEG"_s, true},
                                                                             {u"application/x-qt-image"_s, true},
                                                                             {u"text/plain"_s, false},
                                                                             {u"application/pdf"_s, false}})
        EXPECT_EQ(Pasteboard::isImageType(type), isImage) << type.toStdString();
}

} // namespace
} // namespace kelmar
