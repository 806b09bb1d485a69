#include "encoded_image.h"
#include "picture_endings.h"
#include "screenshot_watcher_reports.h"
#include "history/clipboard_image_completeness.h"
#include "history/clipboard_png_conversion.h"
#include "history/clipboard_screenshot_file_rule.h"
#include "history/clipboard_screenshot_watcher.h"
#include "support/black_png.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kelmar {
namespace {

using namespace std::chrono_literals;
using testing::encodedImage;
using testing::pngOfWidth;
using namespace Qt::Literals::StringLiterals;

constexpr auto patience = 5s;
using Outcome = ClipboardScreenshotWatcher::FileOutcome;

// A PNG picture whose width tells the files of a test apart.
// What the watcher handed over, collected from its thread.
class Deliveries final {
public:
    struct Delivery {
        QImage png;
        QImage tiff;
        QUuid generation;
        QByteArray pngBytes;
        QImage bitmap;
    };

    ClipboardScreenshotWatcher::Receive receiver()
    {
        return [this](const ClipboardScreenshot& screenshot, const QUuid& generation) {
            std::lock_guard lock(mutex_);
            received_.push_back({QImage::fromData(screenshot.png, "PNG"), QImage::fromData(screenshot.tiff, "TIFF"),
                                 generation, screenshot.png, screenshot.bitmap});
            changed_.notify_all();
        };
    }

    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = patience)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
    }

    std::vector<Delivery> all()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }

    // Widths of the delivered pictures, counted.
    std::map<int, int> widths()
    {
        std::map<int, int> counted;
        for (const Delivery& delivery : all())
            ++counted[delivery.png.width()];
        return counted;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> received_;
};

// Collects the watcher's log lines.
class ScreenshotLog final {
public:
    ScreenshotLog()
    {
        instance() = this;
        previous_ = qInstallMessageHandler(&ScreenshotLog::handle);
    }
    ~ScreenshotLog()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }

    bool waitForAccessFailure(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return accessFailures_ >= count; });
    }
    std::size_t accessFailures()
    {
        std::lock_guard lock(mutex_);
        return accessFailures_;
    }

private:
    static ScreenshotLog*& instance()
    {
        static ScreenshotLog* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        ScreenshotLog* log = instance();
        if (log && context.category && QByteArray(context.category) == "kelmar.history") {
            std::lock_guard lock(log->mutex_);
            if (type == QtCriticalMsg &&
                text.contains(u"Screenshot folder access failed; watcher stopped until explicitly restarted"_s))
                ++log->accessFailures_;
            log->changed_.notify_all();
        }
    }

    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t accessFailures_ = 0;
};

// Root passes every permission check. Threads started while this lives (the watcher's)
// have the capabilities that override file permissions off, so they meet a folder's
// permissions like any user; the test's own thread gets them back at the end.
class WithoutPermissionOverride final {
public:
    WithoutPermissionOverride()
    {
        if (::geteuid() != 0)
            return;
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (dropped_)
            (void)::syscall(SYS_capset, &header_, saved_);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

class ScreenshotWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TemporaryHome::path() + u"/Pictures/Screenshots"_s;
        ASSERT_TRUE(QDir().mkpath(folder_));
    }

    void TearDown() override { ::chmod(QFile::encodeName(folder_).constData(), 0700); }

    QString path(const QString& name) const { return folder_ + "/" + name; }

    // Returns once the watcher is done with every file put before: a file that is no
    // screenshot, put last, is given up only after every earlier candidate's window.
    void settle(testing::ScreenshotWatcherReports& reports, const QString& folder)
    {
        const QString marker = u"settled-%1.txt"_s.arg(++settled_);
        QFile file(folder + u"/"_s + marker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a screenshot");
        file.close();
        ASSERT_TRUE(reports.waitFor(marker, Outcome::givenUp));
    }
    void settle() { settle(reports_, folder_); }

    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A watcher on the test folder, started and past its first look at the folder.
    std::unique_ptr<ClipboardScreenshotWatcher> started(const QUuid& generation)
    {
        auto watcher = std::make_unique<ClipboardScreenshotWatcher>(folder_, deliveries_.receiver());
        watcher->setReport(reports_.receiver());
        watcher->start(generation);
        watcher->synchronize();
        return watcher;
    }

    QString folder_;
    Deliveries deliveries_;
    testing::ScreenshotWatcherReports reports_;
    int settled_ = 0;
};

TEST(ScreenshotFileRuleTest, NamesOfTheCommonScreenshotTools)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {u"Screenshot from 2024-01-01 12-00-00.png"_s, true},       // GNOME
        {u"Screenshot From 2024-01-01 12-00-00.png"_s, true},       // GNOME Shell
        {u"Screenshot from 2024-01-01 12-00-00 (2).png"_s, true},   // a second one in the same second
        {u"Screenshot_20240101_120000.png"_s, true},                // Spectacle
        {u"Screenshot_20240101_120000.JPG"_s, true},                // Spectacle, saved as JPEG
        {u"Screenshot from 2024-01-01 12-00-00.PNG"_s, true},       // the extension in any case
        {u"Screenshot_2024-01-01_12-00-00.png"_s, true},            // xfce4-screenshooter
        {u"2024-01-01_12-00.png"_s, true},                          // Flameshot
        {u"2024-01-01_12-00-05_1.png"_s, true},                     // Flameshot, with seconds and a counter
        {u"flameshot-capture.png"_s, true},                         // Flameshot, older name
        {u"20240101_12h00m00s_grim.png"_s, true},                   // grim
        {u"2024-01-01-120000_1920x1080_scrot.png"_s, true},         // scrot
        {u"Screenshot from 2024-01-01 12-00-00.txt"_s, false},      // not an image
        {u"Screenshot from 2024-01-01 12-00-00.png.part"_s, false}, // a download still running
        {u"Screenshot_20240101_120000.png\n"_s, false},             // a line feed after the extension
        {u"screenshot from 2024-01-01 12-00-00.png"_s, false},      // GNOME writes a capital
        {u"Screenshot.png"_s, false},
        {u"holiday.png"_s, false},
        {u"IMG_20240101_120000.jpg"_s, false},
        {u"Bildschirmfoto vom 2024-01-01 12-00-00.png"_s, false},   // translated names are not known
        {u""_s, false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ClipboardScreenshotFileRule::isScreenshotName(name), expected) << name.toStdString();

    EXPECT_TRUE(ClipboardScreenshotFileRule::isScreenshotMark("1"));
    EXPECT_TRUE(ClipboardScreenshotFileRule::isScreenshotMark(" TRUE\n"));
    EXPECT_FALSE(ClipboardScreenshotFileRule::isScreenshotMark("0"));
    EXPECT_FALSE(ClipboardScreenshotFileRule::isScreenshotMark("yes please"));
    EXPECT_FALSE(ClipboardScreenshotFileRule::isScreenshotMark(""));
}

TEST_F(ScreenshotWatcherTest, DeliversEachNewScreenshotOnceAndNothingElse)
{
    // Width 11: in the folder before watching starts.
    put(u"Screenshot from 2024-01-01 10-00-00.png"_s, pngOfWidth(11));
    const QUuid generation = QUuid::createUuid();
    const auto watcher = started(generation);

    // Delivered: a new screenshot (21), a hidden one renamed visible (22), a picture
    // marked by the attribute (23).
    put(u"Screenshot from 2024-01-01 12-00-00.png"_s, pngOfWidth(21));
    put(u".Screenshot_20240101_120000.png"_s, pngOfWidth(22));
    ASSERT_TRUE(QFile::rename(path(u".Screenshot_20240101_120000.png"_s), path(u"Screenshot_20240101_120000.png"_s)));
    put(u".capture.png"_s, pngOfWidth(23));
    const bool attributes = ::setxattr(QFile::encodeName(path(u".capture.png"_s)).constData(),
                                       ClipboardScreenshotFileRule::attributeName, "1", 1, 0) == 0;
    ASSERT_TRUE(QFile::rename(path(u".capture.png"_s), path(u"capture.png"_s)));

    // Never: a hidden screenshot (31), an ordinary picture (32), an empty file, a file
    // that is no picture, a link to a screenshot (33), a screenshot in a subfolder (34).
    put(u".Screenshot_20240101_130000.png"_s, pngOfWidth(31));
    put(u"holiday.png"_s, pngOfWidth(32));
    put(u"Screenshot_2024-01-01_12-00-00.png"_s, QByteArray());
    put(u"Screenshot_2024-01-01_13-00-00.png"_s, "not a picture at all");
    const QString outside = testing::TemporaryHome::path() + u"/linked.png"_s;
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOfWidth(33));
    }
    ASSERT_TRUE(QFile::link(outside, path(u"20240101_12h00m00s_grim.png"_s)));
    ASSERT_TRUE(QDir().mkpath(path(u"Screenshots 2"_s)));
    put(u"Screenshots 2/Screenshot_20240101_140000.png"_s, pngOfWidth(34));

    ASSERT_TRUE(deliveries_.waitFor(attributes ? 3 : 2));
    settle();

    std::map<int, int> expected = {{21, 1}, {22, 1}};
    if (attributes)
        expected[23] = 1;
    EXPECT_EQ(deliveries_.widths(), expected);
    for (const auto& delivery : deliveries_.all()) {
        EXPECT_EQ(delivery.generation, generation);
        EXPECT_FALSE(delivery.tiff.isNull());
        EXPECT_EQ(delivery.tiff.convertToFormat(QImage::Format_RGB32), delivery.png.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(delivery.png.pixelColor(0, 0), QImage::fromData(pngOfWidth(delivery.png.width())).pixelColor(0, 0));
    }
    if (!attributes)
        GTEST_LOG_(INFO) << "The test folder takes no user attributes; the attribute case was not run.";
}

// A screenshot is read as any file someone else makes: no link followed (above), nothing
// but the regular file looked at, and never a file larger than a picture may be (a sparse
// 2 GiB "screenshot" took 2 GB of memory within a second). A picture too large to be
// offered as a bitmap is delivered as its PNG alone, byte for byte (decoded a row at a
// time to check it, never held whole); a small one with its TIFF.
TEST_F(ScreenshotWatcherTest, AScreenshotIsReadWithinTheLimitsAndALargeOneComesAsItsPngAlone)
{
    const auto watcher = started(QUuid::createUuid());
    const QString sparse = u"Screenshot from 2024-01-01 12-00-00.png"_s;
    put(sparse, {});
    ASSERT_EQ(::truncate(QFile::encodeName(path(sparse)).constData(), qint64(2) << 30), 0);
    ASSERT_TRUE(reports_.waitFor(sparse, Outcome::tooLarge));

    struct Case {
        QString name;
        QByteArray png;
        bool withTiff;
    };
    const Case cases[] = {
        {u"Screenshot from 2024-01-01 12-00-01.png"_s, testing::blackPng(4097, 4097), false},
        {u"Screenshot from 2024-01-01 12-00-02.png"_s, testing::blackPng(640, 480), true},
    };
    std::size_t delivered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        put(c.name, c.png);
        ASSERT_TRUE(deliveries_.waitFor(++delivered, 30s));
        const Deliveries::Delivery last = deliveries_.all().back();
        EXPECT_TRUE(last.pngBytes == c.png);
        EXPECT_EQ(last.tiff.isNull(), !c.withTiff);
        if (c.withTiff) {
            EXPECT_EQ(last.tiff.size(), last.png.size());
        }
    }
    settle();
    EXPECT_EQ(deliveries_.all().size(), delivered);
}

// A whole screenshot is delivered whatever follows its end, as the picture alone; one cut
// short is not.
TEST_F(ScreenshotWatcherTest, AWholeScreenshotIsDeliveredWhateverFollowsItsEnd)
{
    const auto watcher = started(QUuid::createUuid());
    std::size_t delivered = 0;
    int second = 0;
    for (const testing::PictureEnding& ending : testing::pictureEndings()) {
        SCOPED_TRACE(ending.name);
        const bool png = QString::fromLatin1(ending.type).endsWith(u"png");
        const QString name = u"Screenshot_20240101_1300%1.%2"_s.arg(second++, 2, 10, QLatin1Char('0'))
                                 .arg(png ? u"png"_s : u"jpg"_s);
        put(name, ending.bytes);
        if (ending.picture.isEmpty()) {
            EXPECT_TRUE(reports_.waitFor(name, Outcome::notWhole));
            continue;
        }
        ASSERT_TRUE(deliveries_.waitFor(++delivered, 30s));
        const Deliveries::Delivery last = deliveries_.all().back();
        const QImage expected = QImage::fromData(ending.picture).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(last.png.convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_EQ(last.tiff.convertToFormat(QImage::Format_RGB32), expected);
        if (png) {
            EXPECT_TRUE(last.pngBytes == ending.picture) << "a PNG is delivered byte for byte up to its end";
        }
    }
    settle();
    EXPECT_EQ(deliveries_.all().size(), delivered);
}

TEST_F(ScreenshotWatcherTest, GrowingFileIsDeliveredOnceItIsComplete)
{
    const auto watcher = started(QUuid::createUuid());

    const QByteArray png = pngOfWidth(640);
    const qsizetype half = png.size() / 2;
    QFile file(path(u"Screenshot_20240101_120000.png"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(png.left(half)), half);
    ASSERT_TRUE(file.flush());
    // Looked at whole at its steady size, and not delivered.
    ASSERT_TRUE(reports_.waitFor(u"Screenshot_20240101_120000.png"_s, Outcome::notWhole));
    EXPECT_TRUE(deliveries_.all().empty());

    ASSERT_EQ(file.write(png.mid(half)), png.size() - half);
    file.close();
    ASSERT_TRUE(deliveries_.waitFor(1));
    settle();
    EXPECT_EQ(deliveries_.widths(), (std::map<int, int>{{640, 1}}));
}

TEST_F(ScreenshotWatcherTest, LargeScreenshotWrittenSlowlyIsDelivered)
{
    const auto watcher = started(QUuid::createUuid());

    // About 10 MB of noise, which no compression shrinks, written over 2 s: far longer
    // than a candidate's window, which each growth restarts.
    QImage noise(1900, 1800, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int row = 0; row < noise.height(); ++row)
        random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(row)), noise.bytesPerLine() / 4);
    const QByteArray png = encodedImage(noise, "png");
    ASSERT_GE(png.size(), 10'000'000);

    constexpr int pieces = 20;
    const qsizetype piece = png.size() / pieces + 1;
    QFile file(path(u"Screenshot_20240101_120000.png"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (qsizetype written = 0; written < png.size(); written += piece) {
        // Nothing of it comes while it is not whole (once its last piece is written, it may).
        EXPECT_TRUE(deliveries_.all().empty()) << "delivered with " << written << " of its bytes written";
        const QByteArray part = png.mid(written, piece);
        ASSERT_EQ(file.write(part), part.size());
        ASSERT_TRUE(file.flush());
        std::this_thread::sleep_for(100ms);
    }
    file.close();

    ASSERT_TRUE(deliveries_.waitFor(1, 30s));
    settle();
    ASSERT_EQ(deliveries_.all().size(), 1u);
    EXPECT_EQ(deliveries_.all().front().png.convertToFormat(QImage::Format_RGB888), noise);
}

TEST_F(ScreenshotWatcherTest, ScreenshotWrittenUnderATemporaryNameIsDeliveredWhenRenamed)
{
    const auto watcher = started(QUuid::createUuid());

    // The tool writes the whole picture under a name of its own and renames it a second
    // later, long after the window the first name opened.
    put(u"capture-in-progress.tmp"_s, pngOfWidth(61));
    ASSERT_TRUE(reports_.waitFor(u"capture-in-progress.tmp"_s, Outcome::givenUp));
    EXPECT_TRUE(deliveries_.all().empty());
    ASSERT_TRUE(QFile::rename(path(u"capture-in-progress.tmp"_s), path(u"Screenshot_20240101_120000.png"_s)));

    ASSERT_TRUE(deliveries_.waitFor(1));
    settle();
    EXPECT_EQ(deliveries_.widths(), (std::map<int, int>{{61, 1}}));

    // Delivered once: later changes in the folder do not bring it back.
    put(u"holiday.png"_s, pngOfWidth(62));
    ASSERT_TRUE(reports_.waitFor(u"holiday.png"_s, Outcome::givenUp));
    EXPECT_EQ(deliveries_.widths(), (std::map<int, int>{{61, 1}}));
}

TEST_F(ScreenshotWatcherTest, PermissionFailureSuspendsUntilStopAndStart)
{
    put(u"notes.txt"_s, "present before watching");
    ScreenshotLog log;
    std::unique_ptr<ClipboardScreenshotWatcher> watcher;
    {
        const WithoutPermissionOverride asAnyUser;
        watcher = std::make_unique<ClipboardScreenshotWatcher>(folder_, deliveries_.receiver());
    }
    watcher->setReport(reports_.receiver());
    const QUuid first = QUuid::createUuid();
    watcher->start(first);
    watcher->synchronize();
    EXPECT_EQ(log.accessFailures(), 0u);

    // Access to the folder goes: the next look at it fails and the watcher suspends.
    ASSERT_EQ(::chmod(QFile::encodeName(folder_).constData(), 0), 0);
    ASSERT_TRUE(log.waitForAccessFailure(1));
    ASSERT_EQ(::chmod(QFile::encodeName(folder_).constData(), 0700), 0);

    // Access is back, but the watcher stays suspended, also when started again.
    put(u"Screenshot_20240101_120000.png"_s, pngOfWidth(41));
    watcher->start(QUuid::createUuid());
    EXPECT_FALSE(watcher->isWatching());
    EXPECT_TRUE(deliveries_.all().empty());
    EXPECT_EQ(log.accessFailures(), 1u);

    // Stop and start: the files present now are the new baseline; new ones arrive.
    const QUuid second = QUuid::createUuid();
    watcher->stop();
    watcher->start(second);
    watcher->synchronize();
    put(u"Screenshot_20240101_130000.png"_s, pngOfWidth(42));
    ASSERT_TRUE(deliveries_.waitFor(1));
    settle();
    EXPECT_EQ(deliveries_.widths(), (std::map<int, int>{{42, 1}}));
    EXPECT_EQ(deliveries_.all().front().generation, second);
    EXPECT_EQ(log.accessFailures(), 1u);
}

// A picture with detail in every part, so that a file cut anywhere decodes differently.
QImage detailedPicture(int width)
{
    QImage picture(width, 160, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(width));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / picture.height(), int(random.bounded(256))));
    return picture;
}

// The image formats the screenshot rule accepts, each with the name a tool gives it.
struct ScreenshotFormat {
    const char* format;
    const char* name;
};
const ScreenshotFormat screenshotFormats[] = {
    {"png", "Screenshot_20240101_120000.png"},   {"jpeg", "Screenshot_20240101_120001.jpg"},
    {"webp", "Screenshot_20240101_120002.webp"}, {"tiff", "Screenshot_20240101_120003.tiff"},
    {"bmp", "Screenshot_20240101_120004.bmp"},
};

// The end of each format is where the file ends: a file cut short, anywhere, is not whole
// (Qt would hand back a cut JPEG as a picture whose lower part is grey).
TEST(ImageCompletenessTest, AFileIsWholeOnlyUpToItsFormatsEnd)
{
    for (const ScreenshotFormat& shot : screenshotFormats) {
        SCOPED_TRACE(shot.format);
        const QImage picture = detailedPicture(200);
        const QByteArray whole = encodedImage(picture, shot.format);
        ASSERT_GT(whole.size(), 100);
        EXPECT_TRUE(ClipboardImageCompleteness::hasEnd(whole));
        const auto decoded = clipboardPictureOfImageData(whole, true);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->bitmap.size(), picture.size());
        for (const qsizetype cut : {qsizetype(20), whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(cut);
            EXPECT_FALSE(ClipboardImageCompleteness::hasEnd(whole.left(cut)));
            EXPECT_FALSE(clipboardPictureOfImageData(whole.left(cut), true));
        }
    }
    // Zero bytes after a JPEG's end are padding, not a cut; bytes of no known format are
    // left to the decoder, which refuses them.
    const QByteArray jpeg = encodedImage(detailedPicture(64), "jpeg");
    EXPECT_TRUE(clipboardPictureOfImageData(jpeg + QByteArray(16, '\0'), true));
    EXPECT_TRUE(ClipboardImageCompleteness::hasEnd("not a picture at all"));
    EXPECT_FALSE(clipboardPictureOfImageData("not a picture at all", true));
}

// A tool that writes its screenshot in two goes with a pause longer than a candidate's
// window: each is delivered once, whole, whatever its format.
TEST_F(ScreenshotWatcherTest, AScreenshotWrittenInTwoGoesIsDeliveredOnceAndWhole)
{
    const auto watcher = started(QUuid::createUuid());
    std::map<int, QImage> expected; // by width
    std::vector<std::pair<QString, QByteArray>> secondHalves;
    int width = 301;
    for (const ScreenshotFormat& shot : screenshotFormats) {
        const QImage picture = detailedPicture(width);
        const QByteArray bytes = encodedImage(picture, shot.format);
        // The picture as the whole file decodes (JPEG and WebP lose detail).
        expected[width] = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(expected[width].width(), width) << shot.format;
        const qsizetype half = bytes.size() / 2;
        put(QString::fromLatin1(shot.name), bytes.left(half));
        secondHalves.emplace_back(QString::fromLatin1(shot.name), bytes.mid(half));
        ++width;
    }
    // The pause of a slow tool: every first half is given up meanwhile.
    std::vector<QString> names;
    for (const ScreenshotFormat& shot : screenshotFormats)
        names.push_back(QString::fromLatin1(shot.name));
    ASSERT_TRUE(reports_.waitFor(names, Outcome::givenUp));
    EXPECT_TRUE(deliveries_.all().empty());
    for (const auto& [name, rest] : secondHalves) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(rest), rest.size());
    }

    ASSERT_TRUE(deliveries_.waitFor(expected.size()));
    settle();
    std::map<int, int> once;
    for (const auto& [shown, picture] : expected)
        once[shown] = 1;
    EXPECT_EQ(deliveries_.widths(), once);
    for (const auto& delivery : deliveries_.all()) {
        SCOPED_TRACE(delivery.png.width());
        // Compared pixel for pixel with the whole file as it decodes.
        EXPECT_TRUE(delivery.png.convertToFormat(QImage::Format_RGB32) == expected[delivery.png.width()])
            << "the PNG differs from the picture";
        EXPECT_TRUE(delivery.tiff.convertToFormat(QImage::Format_RGB32) == expected[delivery.png.width()])
            << "the TIFF differs from the picture";
    }
}

// What the watcher was told about its folder, from its thread.
class FolderReports final {
public:
    ClipboardScreenshotWatcher::WaitingForFolder receiver()
    {
        return [this](bool waiting) {
            std::lock_guard lock(mutex_);
            reports_.push_back(waiting);
            changed_.notify_all();
        };
    }
    bool waitFor(const std::vector<bool>& reports)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return reports_ == reports; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> reports_;
};

// A folder that does not exist yet (a fresh account's screenshot folder) is waited for
// from the nearest folder above it that exists, and watched once it appears. A tool that
// makes it and saves at once has its first screenshot delivered; a folder moved there
// brings no old screenshots along.
TEST_F(ScreenshotWatcherTest, AFolderThatDoesNotExistYetIsWatchedOnceItAppears)
{
    ScreenshotLog log;
    struct Row {
        const char* name;
        bool movedIn; // the folder arrives by a rename, holding a screenshot made before
    };
    for (const Row& row : {Row{"made by the tool", false}, Row{"moved in", true}}) {
        SCOPED_TRACE(row.name);
        const QString target = folder_ + u"/"_s + QString::fromLatin1(row.name) + u"/Screenshots"_s;
        const QString elsewhere = testing::TemporaryHome::path() + u"/elsewhere "_s + QString::fromLatin1(row.name);
        if (row.movedIn) {
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            QFile old(elsewhere + u"/Screenshot_20240101_090000.png"_s);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(pngOfWidth(70));
            old.close();
            // Older than any file time's coarseness: clearly born before the watch began.
            const auto made = std::chrono::steady_clock::now();
            ASSERT_TRUE(QTest::qWaitFor([&] { return std::chrono::steady_clock::now() - made > 300ms; }, 2000));
        }
        FolderReports reports;
        Deliveries deliveries;
        ClipboardScreenshotWatcher watcher(target, deliveries.receiver(), reports.receiver());
        testing::ScreenshotWatcherReports outcomes;
        watcher.setReport(outcomes.receiver());
        const QUuid generation = QUuid::createUuid();
        watcher.start(generation);
        watcher.synchronize();
        ASSERT_TRUE(reports.waitFor({true}));
        EXPECT_EQ(log.accessFailures(), 0u);

        // A folder on the way is not yet the folder.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        put(QString::fromLatin1(row.name) + u"/Screenshot_20240101_100000.png"_s, pngOfWidth(71));
        if (row.movedIn) {
            ASSERT_TRUE(QFile::rename(elsewhere, target));
        } else {
            ASSERT_TRUE(QDir().mkpath(target));
            put(QString::fromLatin1(row.name) + u"/Screenshots/Screenshot_20240101_110000.png"_s, pngOfWidth(72));
        }
        ASSERT_TRUE(reports.waitFor({true, false}));
        put(QString::fromLatin1(row.name) + u"/Screenshots/Screenshot_20240101_120000.png"_s, pngOfWidth(73));

        ASSERT_TRUE(deliveries.waitFor(row.movedIn ? 1 : 2));
        settle(outcomes, target);
        EXPECT_EQ(deliveries.widths(),
                  row.movedIn ? (std::map<int, int>{{73, 1}}) : (std::map<int, int>{{72, 1}, {73, 1}}));
        EXPECT_EQ(deliveries.all().front().generation, generation);
        EXPECT_EQ(log.accessFailures(), 0u);
    }
}

} // namespace
} // namespace kelmar
