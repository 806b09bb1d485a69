// The capture tick against the application's real (offscreen) clipboard, with other
// applications' copies standing in as ForeignClipboardContent.
#include "clipboard_model_fixture.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_copied_file.h"
#include "history/clipboard_file_list.h"
#include "history/clipboard_image_reader.h"
#include "history/clipboard_thumbnail_decoder.h"
#include "encoded_image.h"
#include "picture_endings.h"

#include "platform/settings_registry.h"
#include "platform/pasteboard.h"
#include "support/black_png.h"
#include "support/foreign_clipboard_content.h"
#include "support/captured_log.h"
#include "support/small_disk.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <QRandomGenerator>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <future>

#include <atomic>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;
using testing::encodedImage;
using testing::ForeignClipboardContent;

QImage picture(int width, int height, QColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A picture whose colours change across and down, in the pixel format asked.
QImage gradient(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 255 - x * 255 / width));
    // Bands rather than dithered noise, which filters that make it smaller each average their own way.
    return image.convertToFormat(format, Qt::ThresholdDither);
}

// The mean difference of a colour channel between two pictures of the same size (made
// smaller by other filters, a dithered picture's pixels differ one by one, not on average).
double meanChannelDifference(const QImage& a, const QImage& b)
{
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y), q = second.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return double(sum) / (4.0 * std::max<qint64>(qint64(first.width()) * first.height(), 1));
}

QSize pngSize(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.format() == "png" ? reader.size() : QSize();
}

class ClipboardCaptureTest : public ClipboardModelTest {
public:
    void SetUp() override
    {
        ClipboardModelTest::SetUp();
        UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
    }

    // A store that monitors the clipboard (the first-run setup is complete), driven by
    // the test's ticks alone: its timers run but never fire on their own, so a slow run
    // cannot slip an extra look at the clipboard between the test's steps.
    std::unique_ptr<ClipboardModel> monitoring()
    {
        auto model = monitoringOnItsOwn();
        holdTimers(*model);
        return model;
    }

    // A store that monitors the clipboard with its timers firing as in the program.
    std::unique_ptr<ClipboardModel> monitoringOnItsOwn()
    {
        auto model = start();
        EXPECT_EQ(model->message(), u"Clipboard monitoring is active"_s);
        return model;
    }

    // Runs one capture step, as an announced change or a tick of the 0.7 s timer would,
    // and waits until what it captured is saved.
    void tick(ClipboardModel& model)
    {
        holdTimers(model); // a restarted monitoring has a new timer
        auto* timer = model.findChild<QTimer*>(u"clipboard-capture-timer"_s);
        ASSERT_NE(timer, nullptr) << "monitoring is off";
        EXPECT_EQ(timer->interval(), 700);
        ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
        model.waitForSaves();
    }

    // Waits until the announced changes had their turn: the short wait after an
    // announcement is over and what it queued has run.
    static void letAnnouncementsSettle(ClipboardModel& model)
    {
        auto* coalescer = model.findChild<QTimer*>(u"clipboard-change-coalescer"_s);
        ASSERT_TRUE(testing::waitUntil([coalescer] { return !coalescer || !coalescer->isActive(); }, 10'000));
        ASSERT_TRUE(testing::waitForPostedEvents());
        model.waitForSaves();
    }

    static bool ticking(ClipboardModel& model)
    {
        auto* timer = model.findChild<QTimer*>(u"clipboard-capture-timer"_s);
        return timer && timer->isActive();
    }

    // Drops the timer events of the store's capture tick and change coalescer: the
    // timers stay active with their intervals, but only tick() runs the capture.
    void holdTimers(ClipboardModel& model)
    {
        for (const QString& name : {u"clipboard-capture-timer"_s, u"clipboard-change-coalescer"_s})
            if (auto* timer = model.findChild<QTimer*>(name))
                timer->installEventFilter(&timerHold_);
    }

    QByteArray payload(const ClipboardRecord& record) const
    {
        if (!record.dataFile)
            return {};
        return ClipboardSecureStorage::read(path(*record.dataFile)).value();
    }

    QString temporaryFile(const QString& name, const QByteArray& bytes) const
    {
        const QString file = QDir(testing::TemporaryHome::path()).filePath(name);
        putFile(file, bytes);
        return file;
    }

private:
    class TimerHold final : public QObject {
    protected:
        bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
    };
    TimerHold timerHold_;
};

// What one tick should capture from one copy.
struct CaptureCase {
    const char* name;
    std::function<void(ClipboardCaptureTest&)> copy; // puts the copy on the clipboard
    std::optional<ClipboardKind> kind;                // none: nothing is captured
    QString preview;
    QByteArray payload;
    std::function<void(ClipboardModel&)> settings = {};
};

TEST_F(ClipboardCaptureTest, OneTickCapturesTheRightKindFromEachCopy)
{
    const QImage image = picture(3, 2);
    const QByteArray png = encodedImage(image, "PNG");
    const QByteArray jpeg = encodedImage(picture(40, 30, Qt::yellow), "JPG");
    const QByteArray tiff = encodedImage(picture(7, 5), "TIFF");
    const QByteArray rtf = "{\\rtf1\\ansi Hello {\\b bold}}";
    const QString longText = QString(600, u'x');

    const auto offer = [](std::initializer_list<std::pair<QString, QByteArray>> types) {
        auto* content = new ForeignClipboardContent;
        for (const auto& [type, bytes] : types)
            content->offer(type, bytes);
        content->putOnClipboard();
    };

    const std::vector<CaptureCase> cases = {
        {"plain text", [&](auto&) { offer({{u"text/plain"_s, " a \n\tb  "}}); }, ClipboardKind::text, u"a b"_s,
         " a \n\tb  "},
        {"long text", [&](auto&) { offer({{u"text/plain"_s, longText.toUtf8()}}); }, ClipboardKind::text,
         longText.left(500), longText.toUtf8()},
        {"rich text with its plain text",
         [&](auto&) { offer({{u"text/rtf"_s, rtf}, {u"text/plain"_s, "Hello\n  bold"}}); }, ClipboardKind::richText,
         u"Hello bold"_s, rtf},
        {"rich text under its other name, titled by its own words",
         [&](auto&) { offer({{u"application/rtf"_s, rtf}}); }, ClipboardKind::richText, u"Hello bold"_s, rtf},
        {"rich text with blank plain text is titled by its own words",
         [&](auto&) { offer({{u"text/rtf"_s, rtf}, {u"text/plain"_s, " \n"}}); }, ClipboardKind::richText,
         u"Hello bold"_s, rtf},
        {"rich text without words",
         [&](auto&) { offer({{u"text/rtf"_s, "{\\rtf1{\\fonttbl{\\f0 Arial;}}}"}}); }, ClipboardKind::richText,
         u"Formatted text"_s, "{\\rtf1{\\fonttbl{\\f0 Arial;}}}"},
        {"rich text while rich text is off",
         [&](auto&) { offer({{u"text/rtf"_s, rtf}, {u"text/plain"_s, "Hello bold"}}); }, std::nullopt, {}, {},
         [](ClipboardModel&) { Settings::write(UserDefaults::standard(), Settings::saveRichText, false); }},
        {"PNG data, kept byte for byte", [&](auto&) { offer({{u"image/png"_s, png}, {u"text/plain"_s, "name"}}); },
         ClipboardKind::image, u"Copied image \u2022 3 \u00D7 2"_s, png},
        {"TIFF offered before PNG is read through the PNG",
         [&](auto&) { offer({{u"image/tiff"_s, tiff}, {u"image/png"_s, png}}); }, ClipboardKind::image,
         u"Copied image \u2022 3 \u00D7 2"_s, png},
        {"an image file", [&](ClipboardCaptureTest& test) {
             const QString file = test.temporaryFile(u"shot.png"_s, png);
             offer({{u"text/uri-list"_s, QUrl::fromLocalFile(file).toEncoded() + "\r\n"},
                    {u"text/plain"_s, file.toUtf8()}});
         },
         ClipboardKind::image, u"Copied image \u2022 3 \u00D7 2"_s, png},
        {"an image file without extension", [&](ClipboardCaptureTest& test) {
             const QString file = test.temporaryFile(u"picture"_s, png);
             offer({{u"text/uri-list"_s, QUrl::fromLocalFile(file).toEncoded()}});
         },
         ClipboardKind::image, u"Copied image \u2022 3 \u00D7 2"_s, png},
        {"a text file is not an image: its name is the text", [&](ClipboardCaptureTest& test) {
             const QString file = test.temporaryFile(u"notes.txt"_s, png); // even with image bytes inside
             offer({{u"text/uri-list"_s, QUrl::fromLocalFile(file).toEncoded()}, {u"text/plain"_s, "notes.txt"}});
         },
         ClipboardKind::text, u"notes.txt"_s, "notes.txt"},
        {"a folder named as a file", [&](ClipboardCaptureTest&) {
             offer({{u"text/uri-list"_s, QUrl::fromLocalFile(testing::TemporaryHome::path()).toEncoded()},
                    {u"text/plain"_s, "folder"}});
         },
         ClipboardKind::text, u"folder"_s, "folder"},
        {"an image object of this process", [&](auto&) {
             auto* mime = new QMimeData;
             mime->setImageData(image);
             QGuiApplication::clipboard()->setMimeData(mime);
         },
         ClipboardKind::image, u"Copied image \u2022 3 \u00D7 2"_s, png},
        {"HTML alone is kept as the text it shows",
         [&](auto&) { offer({{u"text/html"_s, "<p>Fish &amp; <b>chips</b></p><p>for two</p><script>x()</script>"}}); },
         ClipboardKind::text, u"Fish & chips for two"_s, "Fish & chips\n\nfor two"},
        {"HTML with its plain text: the plain text is kept",
         [&](auto&) { offer({{u"text/html"_s, "<b>bold</b>"}, {u"text/plain"_s, "as typed"}}); }, ClipboardKind::text,
         u"as typed"_s, "as typed"},
        {"HTML that shows no text", [&](auto&) { offer({{u"text/html"_s, "<img src=\"/dev/zero\"><br>"}}); },
         std::nullopt, {}, {}},
        {"white space only", [&](auto&) { offer({{u"text/plain"_s, " \n\t "}}); }, std::nullopt, {}, {}},
        {"text while text is off", [&](auto&) { offer({{u"text/plain"_s, "words"}}); }, std::nullopt, {}, {},
         [](ClipboardModel&) { Settings::write(UserDefaults::standard(), Settings::saveText, false); }},
        {"an image while images are off: its text is taken",
         [&](auto&) { offer({{u"image/png"_s, png}, {u"text/plain"_s, "caption"}}); }, ClipboardKind::text,
         u"caption"_s, "caption", [](ClipboardModel&) { Settings::write(UserDefaults::standard(), Settings::saveImages, false); }},
    };

    for (const CaptureCase& row : cases) {
        SCOPED_TRACE(row.name);
        renewHome();
        UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
        auto model = monitoring();
        if (row.settings)
            row.settings(*model);
        row.copy(*this);
        tick(*model);
        if (!row.kind) {
            EXPECT_TRUE(model->items().empty());
            continue;
        }
        ASSERT_EQ(model->items().size(), 1u);
        const ClipboardRecord& record = model->items().front();
        EXPECT_EQ(record.kind, *row.kind);
        EXPECT_EQ(record.preview, row.preview);
        EXPECT_EQ(payload(record), row.payload);
        EXPECT_EQ(record.dataFile, uuidText(record.id) + "." + payloadExtension(*row.kind));
        EXPECT_EQ(record.sourceApp, std::nullopt); // no X11 window here
        EXPECT_EQ(readIndex(), model->items());
    }
}

// A picture is kept as a picture only once it decoded within the decoding limit: a header
// stating a size is no picture. One that cannot be decoded is not kept (nor awaited as an
// image still to come), and the status says why; the change's text is still kept.
TEST_F(ClipboardCaptureTest, APictureIsKeptOnlyOnceItDecodedWithinTheLimit)
{
    const QString tooLarge = u"The copied image was not saved because it is too large."_s;
    const QString damaged = u"The copied image was not saved because it is damaged or incomplete."_s;
    const QByteArray statesHuge = testing::pngStatingOnly(60000, 60000);
    ASSERT_EQ(statesHuge.size(), 69);
    const QByteArray whole = testing::blackPng(64, 48);
    const QByteArray jpeg = encodedImage(picture(64, 48, Qt::yellow), "JPG");
    struct Case {
        const char* what;
        QString type;    // the clipboard type, or a file named on the clipboard when empty
        QByteArray bytes;
        QString status;  // the status of a picture that is not kept
        QByteArray text = {};
    };
    const Case cases[] = {
        {"a PNG stating 60000 x 60000 pixels", u"image/png"_s, statesHuge, tooLarge},
        {"a PNG stating 100000 x 100000 pixels", u"image/png"_s, testing::pngStatingOnly(100000, 100000), tooLarge},
        {"a PNG stating 640 x 480 pixels with the data of one row", u"image/png"_s, testing::pngStatingOnly(640, 480),
         damaged},
        {"a PNG cut inside its data", u"image/png"_s, whole.left(whole.size() / 2), damaged},
        {"a PNG whose data is no picture's", u"image/png"_s,
         testing::pngStatingOnly(64, 48, QByteArray(40, '\x55')), damaged},
        {"a JPEG cut short", u"image/jpeg"_s, jpeg.left(jpeg.size() - 200), damaged},
        {"no picture at all offered as one", u"image/png"_s, "these are words", damaged},
        {"a copied file stating 60000 x 60000 pixels", QString(), statesHuge, tooLarge},
        {"a copied file cut inside its data", QString(), whole.left(whole.size() / 2), damaged},
        {"with a text, the text is kept", u"image/png"_s, statesHuge, tooLarge, "the caption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renewHome();
        UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
        auto model = monitoring();
        auto* content = new ForeignClipboardContent;
        if (c.type.isEmpty())
            content->offer(u"text/uri-list"_s, QUrl::fromLocalFile(temporaryFile(u"picture.png"_s, c.bytes)).toEncoded());
        else
            content->offer(c.type, c.bytes);
        if (!c.text.isEmpty())
            content->offer(u"text/plain"_s, c.text);
        content->putOnClipboard();
        testing::CapturedLog log;
        tick(*model);

        if (c.text.isEmpty()) {
            EXPECT_TRUE(model->items().empty());
            EXPECT_EQ(model->message(), c.status);
        } else {
            ASSERT_EQ(model->items().size(), 1u);
            EXPECT_EQ(model->items().front().kind, ClipboardKind::text);
        }
        EXPECT_FALSE(log.contains(u"Image decoded and saved"_s));
        EXPECT_EQ(log.linesContaining(u"A copied picture was not kept"_s).size(), 1) << log.lines().join(u'\n').toStdString();
        // The picture came and was refused: it is not awaited.
        EXPECT_FALSE(ticking(*model));
    }

    // Within the limit, a picture that decodes whole is kept, a PNG byte for byte.
    renewHome();
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
    auto model = monitoring();
    (new ForeignClipboardContent)->offer(u"image/png"_s, whole).putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items().front().preview, u"Copied image \u2022 64 \u00D7 48"_s);
    EXPECT_EQ(payload(model->items().front()), whole);
}

// A copied picture is decoded whole at most once: where Qt cannot make it smaller while
// reading it (interlaced, 16-bit, grey or palette PNG), what the capture decoded gives its
// rows, the tray's rows and the detail pane too, and they show what the kept picture does.
TEST_F(ClipboardCaptureTest, ACopiedPictureIsDecodedWholeAtMostOnceForItsCaptureAndItsRows)
{
    struct Copy {
        const char* name;
        QString type;
        QByteArray bytes;
        int wholeDecodes;
    };
    const Copy copies[] = {
        {"an interlaced PNG", u"image/png"_s, testing::blackPngOfPixels(900, 600, 32, 8, 6, true), 1},
        {"an interlaced PNG larger than its sketch", u"image/png"_s, testing::blackPngOfPixels(3000, 1000, 32, 8, 6, true), 1},
        {"a 16-bit PNG", u"image/png"_s, encodedImage(gradient(900, 600, QImage::Format_RGBA64), "png"), 1},
        {"a palette PNG", u"image/png"_s, encodedImage(gradient(700, 900, QImage::Format_Indexed8), "png"), 1},
        {"a grey TIFF, kept as a grey PNG", u"image/tiff"_s, encodedImage(gradient(900, 600, QImage::Format_Grayscale8), "tiff"), 1},
        {"an 8-bit PNG, read smaller a row at a time", u"image/png"_s, encodedImage(gradient(900, 600, QImage::Format_RGB32), "png"), 0},
    };
    auto model = monitoring();
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.name);
        const int before = ClipboardImageReader::wholeDecodeCount();
        (new ForeignClipboardContent)->offer(copy.type, copy.bytes).putOnClipboard();
        tick(*model);
        ASSERT_FALSE(model->items().empty());
        const ClipboardRecord record = model->items().front();
        ASSERT_EQ(record.kind, ClipboardKind::image);
        // The history's row, the tray's row and the detail pane.
        const auto row = QCoro::waitFor(model->loadThumbnail(record, 112));
        const auto trayRow = QCoro::waitFor(model->loadThumbnail(record, 128));
        const auto detail = QCoro::waitFor(model->loadPreview(record, 640));
        EXPECT_EQ(ClipboardImageReader::wholeDecodeCount() - before, copy.wholeDecodes);

        const QByteArray kept = payload(record);
        for (const auto& [shown, size] : {std::pair{row, 112}, std::pair{trayRow, 128}, std::pair{detail, 640}}) {
            const auto expected = ClipboardThumbnailDecoder::decode(kept, size);
            ASSERT_TRUE(expected && shown) << size;
            ASSERT_EQ(shown->size(), expected->size()) << size;
            EXPECT_LE(meanChannelDifference(*shown, *expected), 2.0) << size;
        }
    }
}

// A whole picture is kept whatever follows its end (a phone's motion photo puts a video
// after its JPEG), copied as image data or as a file; what follows is not the picture and
// is not kept. A picture cut short is still refused.
TEST_F(ClipboardCaptureTest, AWholePictureIsKeptWhateverFollowsItsEnd)
{
    const QString damaged = u"The copied image was not saved because it is damaged or incomplete."_s;
    for (const testing::PictureEnding& ending : testing::pictureEndings())
        for (const bool asFile : {false, true}) {
            SCOPED_TRACE(std::string(ending.name) + (asFile ? ", copied as a file" : ", copied as image data"));
            renewHome();
            UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
            auto model = monitoring();
            auto* content = new ForeignClipboardContent;
            if (asFile) {
                const QString name = QString::fromLatin1(ending.type).endsWith(u"png") ? u"photo.png"_s : u"photo.jpg"_s;
                content->offer(u"text/uri-list"_s, QUrl::fromLocalFile(temporaryFile(name, ending.bytes)).toEncoded());
            } else {
                content->offer(QString::fromLatin1(ending.type), ending.bytes);
            }
            content->putOnClipboard();
            tick(*model);

            if (ending.picture.isEmpty()) {
                EXPECT_TRUE(model->items().empty());
                EXPECT_EQ(model->message(), damaged);
                continue;
            }
            EXPECT_EQ(model->items().size(), 1u) << model->message().toStdString();
            if (model->items().size() != 1)
                continue;
            const ClipboardRecord& record = model->items().front();
            EXPECT_EQ(record.preview, u"Copied image \u2022 64 \u00D7 48"_s);
            const QByteArray kept = payload(record);
            if (ending.picture.startsWith("\x89PNG")) {
                EXPECT_TRUE(kept == ending.picture) << "a PNG is kept byte for byte up to its end";
            } else {
                EXPECT_EQ(pngSize(kept), QSize(64, 48));
                EXPECT_EQ(QImage::fromData(kept).convertToFormat(QImage::Format_RGB32),
                          QImage::fromData(ending.picture).convertToFormat(QImage::Format_RGB32));
            }
        }
}

TEST_F(ClipboardCaptureTest, RichTextCopiedOnlyAsRtfIsFoundByItsWords)
{
    auto model = monitoring();
    (new ForeignClipboardContent)
        ->offer(u"text/rtf"_s, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Quarterly plan\\par Budget for caf\\'e9s}")
        .putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].preview, u"Quarterly plan Budget for caf\u00E9s"_s);
    model->setSearch(u"CAF\u00C9S"_s);
    ASSERT_EQ(model->filteredItems().size(), 1u);
    EXPECT_EQ(model->filteredItems()[0].id, model->items()[0].id);
    model->setSearch(u"Arial"_s);
    EXPECT_TRUE(model->filteredItems().empty());
}

TEST_F(ClipboardCaptureTest, JpegBecomesPngOfTheSameSize)
{
    auto model = monitoring();
    (new ForeignClipboardContent)->offer(u"image/jpeg"_s, encodedImage(picture(40, 30, Qt::yellow), "JPG")).putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].preview, u"Copied image \u2022 40 \u00D7 30"_s);
    EXPECT_EQ(pngSize(payload(model->items()[0])), QSize(40, 30));
    EXPECT_EQ(model->message(), u"Saved image \u2022 1 of 50 items"_s);
}

TEST_F(ClipboardCaptureTest, PrivacyMarkersKeepACopyOutUnlessTheSwitchIsOff)
{
    const QStringList markers{u"org.nspasteboard.ConcealedType"_s, u"org.nspasteboard.TransientType"_s,
                              u"org.nspasteboard.AutoGeneratedType"_s, u"com.agilebits.onepassword"_s,
                              u"x-kde-passwordManagerHint"_s};
    for (const QString& marker : markers) {
        SCOPED_TRACE(marker.toStdString());
        for (const std::optional<bool> honoured : {std::optional<bool>(), std::optional<bool>(true),
                                                   std::optional<bool>(false)}) {
            renewHome();
            UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
            if (honoured)
                UserDefaults::standard().setBool(Settings::ignoreConcealedItems.name, *honoured);
            auto model = monitoring();
            auto* content = (new ForeignClipboardContent)
                                ->offer(u"text/plain"_s, QByteArray("hunter2"))
                                .offer(marker, QByteArray("secret"))
                                .putOnClipboard();
            tick(*model);
            tick(*model);
            if (honoured == false) {
                ASSERT_EQ(model->items().size(), 1u);
                EXPECT_EQ(model->items()[0].preview, u"hunter2"_s);
            } else {
                EXPECT_TRUE(model->items().empty());
                // Nothing of a private copy is read, and it is not looked at again.
                EXPECT_TRUE(content->fetches().isEmpty());
                EXPECT_EQ(content->typeListReads(), 1);
                EXPECT_FALSE(QDir(folder_).exists(u"history.json"_s));
            }
        }
    }

    // Markers compare exactly.
    renewHome();
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
    auto model = monitoring();
    (new ForeignClipboardContent)
        ->offer(u"text/plain"_s, QByteArray("visible"))
        .offer(u"org.nspasteboard.concealedtype"_s)
        .putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_TRUE(ClipboardCapture::containsPrivateContent({u"com.agilebits.onepassword"_s}));
    EXPECT_FALSE(ClipboardCapture::containsPrivateContent({u"com.apple.is-remote-clipboard"_s, u"text/plain"_s}));
}

TEST_F(ClipboardCaptureTest, OnlyNewChangesOfOthersAreCaptured)
{
    // What is on the clipboard when monitoring starts stays out.
    (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("before start")).putOnClipboard();
    auto model = monitoring();
    tick(*model);
    EXPECT_TRUE(model->items().empty());

    // A change is taken once.
    auto* copy = (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("copied")).putOnClipboard();
    tick(*model);
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(copy->fetches(), QStringList{u"text/plain"_s});
    EXPECT_EQ(model->capture().lastChange(), Pasteboard::general().changeCount());

    // Our own copy back is not taken for a new copy.
    (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("other")).putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 2u);
    now_ = now_.addingSeconds(5);
    model->restore(model->items()[1], false);
    tick(*model);
    EXPECT_EQ(model->items().size(), 2u);
    EXPECT_EQ(model->items()[0].preview, u"copied"_s);

    // Copying the same text again adds nothing new (the top item repeats).
    (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("copied")).putOnClipboard();
    tick(*model);
    EXPECT_EQ(model->items().size(), 2u);

    // Stopped monitoring has no timer; starting again skips what came meanwhile.
    model->stopMonitoring();
    EXPECT_EQ(model->findChild<QTimer*>(u"clipboard-capture-timer"_s), nullptr);
    EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);
    (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("while off")).putOnClipboard();
    model->startMonitoring();
    EXPECT_EQ(model->message(), u"Clipboard monitoring is active"_s);
    tick(*model);
    EXPECT_EQ(model->items().size(), 2u);
}

TEST_F(ClipboardCaptureTest, AnnouncedChangesAreCapturedAtOnceAndBurstsReadOnce)
{
    auto model = monitoringOnItsOwn();
    // Without its tick the store still takes every change the clipboard announces.
    auto* tickTimer = model->findChild<QTimer*>(u"clipboard-capture-timer"_s);
    ASSERT_NE(tickTimer, nullptr);
    tickTimer->stop();

    auto* first = (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("announced")).putOnClipboard();
    QTRY_COMPARE_WITH_TIMEOUT(model->items().size(), 1u, 2000);
    EXPECT_EQ(model->items()[0].preview, u"announced"_s);
    EXPECT_EQ(first->fetches(), QStringList{u"text/plain"_s});
    EXPECT_EQ(model->capture().lastChange(), Pasteboard::general().changeCount());

    // Two owners in quick succession (the clipboard drops the first): the newest is
    // read, once.
    auto* passing = new ForeignClipboardContent;
    passing->offer(u"text/plain"_s, QByteArray("passing"));
    auto* settled = new ForeignClipboardContent;
    settled->offer(u"text/plain"_s, QByteArray("settled"));
    QGuiApplication::clipboard()->setMimeData(passing, QClipboard::Clipboard);
    QGuiApplication::clipboard()->setMimeData(settled, QClipboard::Clipboard);
    QTRY_COMPARE_WITH_TIMEOUT(model->items().size(), 2u, 2000);
    EXPECT_EQ(model->items()[0].preview, u"settled"_s);
    letAnnouncementsSettle(*model);
    EXPECT_EQ(settled->fetches(), QStringList{u"text/plain"_s});
    EXPECT_EQ(settled->typeListReads(), 1);
    EXPECT_EQ(model->items().size(), 2u);

    // Our own write, marked handled right away, is not taken.
    Pasteboard::general().writeText(u"written back"_s);
    model->capture().setLastChange(Pasteboard::general().changeCount());
    letAnnouncementsSettle(*model);
    EXPECT_EQ(model->items().size(), 2u);

    // Monitoring off: announcements are ignored, and not taken later either.
    model->stopMonitoring();
    (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("while off")).putOnClipboard();
    letAnnouncementsSettle(*model);
    model->startMonitoring();
    letAnnouncementsSettle(*model);
    EXPECT_EQ(model->items().size(), 2u);
}

TEST_F(ClipboardCaptureTest, MonitoringNeedsTheFirstRunSetupAndAReadyStore)
{
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, false);
    auto model = start();
    model->startMonitoring();
    EXPECT_EQ(model->findChild<QTimer*>(u"clipboard-capture-timer"_s), nullptr);
    EXPECT_FALSE(model->capture().isMonitoring());
    EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);

    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
    model->startMonitoring();
    ASSERT_NE(model->findChild<QTimer*>(u"clipboard-capture-timer"_s), nullptr);
    EXPECT_TRUE(model->capture().isMonitoring());
    // A second start leaves the one timer and the status as they are.
    model->saveEditedText(u"typed"_s);
    model->startMonitoring();
    EXPECT_EQ(model->findChildren<QTimer*>(u"clipboard-capture-timer"_s).size(), 1);
    EXPECT_EQ(model->message(), u"Saved text \u2022 1 of 50 items"_s);
}

TEST_F(ClipboardCaptureTest, AnAnnouncedImageIsAwaitedForFifteenSeconds)
{
    const QByteArray png = encodedImage(picture(6, 4), "PNG");
    auto model = monitoring();

    // The image arrives five seconds late: its text is taken at once, the image later.
    auto* late = (new ForeignClipboardContent)
                     ->offer(u"image/png"_s)
                     .offer(u"text/plain"_s, QByteArray("caption"))
                     .putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].kind, ClipboardKind::text);
    for (int second = 1; second <= 4; ++second) {
        now_ = now_.addingSeconds(1);
        tick(*model);
    }
    EXPECT_EQ(model->items().size(), 1u);
    EXPECT_EQ(late->fetches().count(u"text/plain"_s), 1); // the text is not read again while waiting
    EXPECT_EQ(late->fetches().count(u"image/png"_s), 5);
    late->provide(u"image/png"_s, png);
    now_ = now_.addingSeconds(1);
    tick(*model);
    ASSERT_EQ(model->items().size(), 2u);
    EXPECT_EQ(model->items()[0].kind, ClipboardKind::image);
    EXPECT_EQ(payload(model->items()[0]), png);
    now_ = now_.addingSeconds(1);
    tick(*model);
    EXPECT_EQ(late->fetches().count(u"image/png"_s), 6); // found: the wait is over

    // An image that never comes: the wait ends 15 s after it began.
    auto* never = (new ForeignClipboardContent)
                      ->offer(u"image/tiff"_s)
                      .offer(u"text/plain"_s, QByteArray("other caption"))
                      .putOnClipboard();
    tick(*model);
    EXPECT_EQ(model->items().size(), 3u);
    now_ = now_.addingSeconds(14);
    tick(*model);
    EXPECT_EQ(never->fetches().count(u"image/tiff"_s), 2);
    now_ = now_.addingSeconds(1);
    tick(*model); // the deadline: looked at once more, then given up
    EXPECT_EQ(never->fetches().count(u"image/tiff"_s), 3);
    now_ = now_.addingSeconds(1);
    tick(*model);
    EXPECT_EQ(never->fetches().count(u"image/tiff"_s), 3);
    EXPECT_EQ(model->items().size(), 3u);

    // A copy from another device: its text is taken and an image is looked for.
    auto* remote = (new ForeignClipboardContent)
                       ->offer(u"text/plain"_s, QByteArray("from the phone"))
                       .offer(u"com.apple.is-remote-clipboard"_s)
                       .putOnClipboard();
    tick(*model);
    EXPECT_EQ(model->items().size(), 4u);
    const int readsBefore = remote->typeListReads();
    now_ = now_.addingSeconds(3);
    tick(*model);
    EXPECT_EQ(remote->fetches().count(u"text/plain"_s), 1);
    EXPECT_EQ(remote->typeListReads(), readsBefore); // the type list is read once per change

    // A new change ends the wait for the old one (the clipboard drops the old content).
    auto* next = (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("next")).putOnClipboard();
    tick(*model);
    now_ = now_.addingSeconds(1);
    tick(*model);
    EXPECT_EQ(model->items().size(), 5u);
    EXPECT_EQ(next->fetches(), QStringList{u"text/plain"_s});
}

TEST_F(ClipboardCaptureTest, ExpiryRunsOnOneTimerSetForTheNextExpiry)
{
    UserDefaults::standard().setBool(Settings::deleteAfter30Days.name, true);
    writeIndex({text(u"almost expired"_s, ClipboardModel::expiryAgeSeconds - 1800),
                text(u"young"_s, 10), text(u"pinned"_s, ClipboardModel::expiryAgeSeconds * 2, true)});
    auto model = monitoring();
    ASSERT_EQ(model->items().size(), 3u);
    auto* expiry = model->findChild<QTimer*>(u"clipboard-expiry-timer"_s);
    ASSERT_NE(expiry, nullptr);
    EXPECT_EQ(model->findChildren<QTimer*>(u"clipboard-expiry-timer"_s).size(), 1);
    // Set for the oldest unpinned item, half an hour from now; pinned items never expire.
    EXPECT_TRUE(expiry->isActive());
    EXPECT_TRUE(expiry->isSingleShot());
    EXPECT_NEAR(expiry->interval(), 1800 * 1000, 10);

    now_ = now_.addingSeconds(1800);
    ASSERT_TRUE(QMetaObject::invokeMethod(expiry, "timeout"));
    EXPECT_EQ(model->items().size(), 3u); // exactly 30 days old is not yet expired
    EXPECT_TRUE(expiry->isActive());
    now_ = now_.addingSeconds(1);
    ASSERT_TRUE(QMetaObject::invokeMethod(expiry, "timeout"));
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"pinned"_s, u"young"_s}));
    EXPECT_EQ(model->message(), u"Removed 1 clipboard item older than 30 days"_s);
    // Next: the young item, far ahead; the timer is set at most an hour ahead.
    EXPECT_TRUE(expiry->isActive());
    EXPECT_NEAR(expiry->interval(), 3600 * 1000, 10);

    // Off, nothing is set; nothing is set for pinned items only either.
    Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, false);
    EXPECT_FALSE(expiry->isActive());
    Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, true);
    EXPECT_TRUE(expiry->isActive());
    model->togglePin(model->items()[1]);
    EXPECT_FALSE(expiry->isActive());
}

TEST_F(ClipboardCaptureTest, TheTickRunsOnlyWhileAnAnnouncedImageIsAwaited)
{
    auto model = monitoring();
    EXPECT_TRUE(model->capture().isMonitoring());
    EXPECT_FALSE(ticking(*model)); // idle: nothing wakes the store

    (new ForeignClipboardContent)->offer(u"text/plain"_s, QByteArray("words")).putOnClipboard();
    tick(*model);
    EXPECT_EQ(model->items().size(), 1u);
    EXPECT_FALSE(ticking(*model));

    // An image announced but not there yet: the tick looks for it until it comes.
    auto* late = (new ForeignClipboardContent)->offer(u"image/png"_s).putOnClipboard();
    tick(*model);
    EXPECT_TRUE(ticking(*model));
    late->provide(u"image/png"_s, encodedImage(picture(2, 2), "PNG"));
    tick(*model);
    EXPECT_EQ(model->items().size(), 2u);
    EXPECT_FALSE(ticking(*model));

    // An image that never comes: the tick ends with the wait.
    (new ForeignClipboardContent)->offer(u"image/tiff"_s).putOnClipboard();
    tick(*model);
    EXPECT_TRUE(ticking(*model));
    now_ = now_.addingSeconds(16);
    tick(*model);
    EXPECT_FALSE(ticking(*model));

    // Copying back ends a wait as well.
    (new ForeignClipboardContent)->offer(u"image/png"_s).putOnClipboard();
    tick(*model);
    EXPECT_TRUE(ticking(*model));
    model->restore(model->items()[1], false);
    EXPECT_FALSE(ticking(*model));
}

// Copies made faster than an index save are each read once announced, shown at once in
// the order made, and saved in that order; the status reports the save once it is done.
TEST_F(ClipboardCaptureTest, ABurstOfCopiesIsKeptWholeAndInOrder)
{
    UserDefaults::standard().setInteger(Settings::maximumItems.name, 5000);
    std::vector<ClipboardRecord> history;
    for (int i = 0; i < 300; ++i)
        history.push_back(ClipboardRecord{QUuid::createUuid(), ClipboardKind::text, u"older %1"_s.arg(i),
                                          now_.addingSeconds(-1000 - i), std::nullopt, false, std::nullopt});
    writeIndex(history);
    auto model = monitoringOnItsOwn();
    constexpr int copies = 50;
    for (int i = 0; i < copies; ++i) {
        now_ = now_.addingSeconds(0.02);
        (new ForeignClipboardContent)->offer(u"text/plain"_s, u"burst %1"_s.arg(i).toUtf8()).putOnClipboard();
        // Shown as soon as it is read, before its file is on disk.
        QTRY_COMPARE_WITH_TIMEOUT(model->items().size(), std::size_t(300 + i + 1), 2000);
        EXPECT_EQ(model->items().front().preview, u"burst %1"_s.arg(i));
        EXPECT_EQ(model->fullText(model->items().front()), u"burst %1"_s.arg(i));
    }
    model->waitForSaves();
    EXPECT_EQ(model->message(), u"Saved text \u2022 350 of 5000 items"_s);
    const std::vector<ClipboardRecord> saved = readIndex();
    EXPECT_EQ(saved, model->items());
    for (int i = 0; i < copies; ++i) {
        const ClipboardRecord& record = saved[std::size_t(copies - 1 - i)];
        EXPECT_EQ(record.preview, u"burst %1"_s.arg(i));
        EXPECT_EQ(payload(record), u"burst %1"_s.arg(i).toUtf8());
    }
    // The next start finds all of it.
    model.reset();
    EXPECT_EQ(start()->items().size(), 350u);
}

// Pictures that must be read from a file or converted are found off the GUI thread;
// copies made meanwhile wait for them, so every copy is kept in the order made.
TEST_F(ClipboardCaptureTest, CopiesBehindAPictureBeingConvertedKeepTheirOrder)
{
    QImage noise(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    const QByteArray jpeg = encodedImage(noise, "JPG");
    const QByteArray png = encodedImage(picture(5, 3), "PNG");
    const QString file = temporaryFile(u"copied.bmp"_s, encodedImage(picture(9, 7, Qt::red), "BMP"));
    auto model = monitoringOnItsOwn();
    model->findChild<QTimer*>(u"clipboard-capture-timer"_s)->stop();

    // Each copy is read once announced; none waits for the pictures before it.
    const std::vector<std::function<void()>> copies = {
        [&] { (new ForeignClipboardContent)->offer(u"image/jpeg"_s, jpeg).offer(u"text/plain"_s, "photo").putOnClipboard(); },
        [&] { (new ForeignClipboardContent)->offer(u"text/plain"_s, "between").putOnClipboard(); },
        [&] { (new ForeignClipboardContent)->offer(u"text/uri-list"_s, QUrl::fromLocalFile(file).toEncoded()).putOnClipboard(); },
        [&] { (new ForeignClipboardContent)->offer(u"image/png"_s, png).putOnClipboard(); },
        [&] {
            (new ForeignClipboardContent)
                ->offer(u"text/rtf"_s, "{\\rtf1\\ansi Last {\\b words}}")
                .offer(u"text/plain"_s, "Last words")
                .putOnClipboard();
        },
    };
    for (const auto& copy : copies) {
        copy();
        QTRY_COMPARE_WITH_TIMEOUT(model->capture().lastChange(), Pasteboard::general().changeCount(), 2000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(model->items().size(), copies.size(), 10000);
    model->waitForSaves();

    const std::vector<ClipboardRecord> items = model->items();
    EXPECT_EQ(previews(items), (std::vector<QString>{u"Last words"_s, u"Copied image \u2022 5 \u00D7 3"_s,
                                                     u"Copied image \u2022 9 \u00D7 7"_s, u"between"_s,
                                                     u"Copied image \u2022 1200 \u00D7 900"_s}));
    EXPECT_EQ(items[0].kind, ClipboardKind::richText);
    EXPECT_EQ(payload(items[1]), png);
    EXPECT_EQ(pngSize(payload(items[2])), QSize(9, 7));
    EXPECT_EQ(pngSize(payload(items[4])), QSize(1200, 900));
    EXPECT_EQ(readIndex(), items);
}

// The end of the program has one deadline, and a picture still being read when it has
// passed is not waited for: its copy is counted as lost and stays lost (it is never taken
// and saved after the count), so the next start tells what is really missing. A picture
// read in time is saved and counted as nothing.
TEST_F(ClipboardCaptureTest, APictureStillBeingReadAtTheEndIsCountedLostAndNeverSavedAfter)
{
    const QString lost = u"kelmar.history: 1 copy could not be saved and is lost as the program ends: reading their "
                         u"pictures did not end within 3 s"_s;
    const QString imageSaved = u"kelmar.history: Image decoded and saved to clipboard history"_s;
    const QByteArray png = encodedImage(picture(5, 3), "PNG");
    for (const bool readInTime : {false, true}) {
        SCOPED_TRACE(readInTime ? "read in time" : "still being read");
        renewHome();
        UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
        auto model = monitoring();
        // The picture worker is busy until the test lets it go (within a minute at most, so
        // that a wait without the end's deadline fails instead of hanging).
        auto* worker = model->capture().findChild<QThreadPool*>(u"clipboard-image-worker"_s);
        ASSERT_NE(worker, nullptr);
        std::promise<void> letGo;
        worker->start([released = letGo.get_future().share()] { (void)released.wait_for(std::chrono::minutes(1)); });
        (new ForeignClipboardContent)->offer(u"image/png"_s, png).putOnClipboard();
        ASSERT_TRUE(QMetaObject::invokeMethod(model->findChild<QTimer*>(u"clipboard-capture-timer"_s), "timeout"));
        ASSERT_EQ(model->copiesNotTakenYet(), 1);

        const testing::CapturedLog log;
        if (readInTime) {
            letGo.set_value();
            model->beginEnd();
        } else {
            // Asked to end as long ago as the end may last: nothing of its time is left.
            model->beginEnd(ClipboardModel::EndClock::now() - ClipboardModel::lastSaveTry);
        }
        EXPECT_EQ(model->saveBeforeEnding(false), readInTime ? 0 : 1);
        model->finishEnd();
        if (!readInTime)
            letGo.set_value();
        worker->waitForDone();
        ASSERT_TRUE(testing::waitForPostedEvents());
        EXPECT_EQ(model->items().size(), readInTime ? 1u : 0u);
        EXPECT_EQ(log.linesContaining(lost).size(), readInTime ? 0 : 1) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(log.linesContaining(imageSaved).size(), readInTime ? 1 : 0) << "saved after the end counted it lost";

        model.reset();
        model = start();
        EXPECT_EQ(model->items().size(), readInTime ? 1u : 0u);
        EXPECT_EQ(model->message().startsWith(u"When the app last ended, 1 copies could not be saved"_s), !readInTime)
            << model->message().toStdString();
    }
}

// A text beyond the kept length keeps its first part, and the status says it was cut.
TEST_F(ClipboardCaptureTest, AnOversizedTextKeepsItsFirstPartAndSaysSo)
{
    auto model = monitoring();
    QString huge(ClipboardCapture::maximumTextLength + 1000, u'a');
    huge.replace(0, 12, u"  first\n\n  "_s);
    // A surrogate pair across the cut is not split.
    huge[ClipboardCapture::maximumTextLength - 1] = QChar(0xD83D);
    huge[ClipboardCapture::maximumTextLength] = QChar(0xDE00);
    (new ForeignClipboardContent)->offer(u"text/plain"_s, huge.toUtf8()).putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    const ClipboardRecord record = model->items().front();
    EXPECT_EQ(record.preview, u"first "_s + QString(494, u'a'));
    EXPECT_EQ(model->message(), u"Saved text, cut to its first 16 MB \u2022 1 of 50 items"_s);
    const QByteArray kept = payload(record);
    EXPECT_EQ(kept, huge.left(ClipboardCapture::maximumTextLength - 1).toUtf8());

    // Up to the limit a text is kept whole, and the status says nothing of a cut.
    const QString whole = u"b"_s.repeated(ClipboardCapture::maximumTextLength);
    (new ForeignClipboardContent)->offer(u"text/plain"_s, whole.toUtf8()).putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 2u);
    EXPECT_EQ(payload(model->items().front()).size(), whole.size());
    EXPECT_EQ(model->message(), u"Saved text \u2022 2 of 50 items"_s);
}

// Image files named on the clipboard belong to anyone, who may shorten them while they
// are read: they are read, never mapped, so that cannot crash the program.
TEST_F(ClipboardCaptureTest, ACopiedFileShortenedWhileReadCannotCrashTheCapture)
{
    QImage noise(1500, 1500, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    const QByteArray png = encodedImage(noise, "PNG");
    const QString file = temporaryFile(u"shared.png"_s, png);
    auto model = monitoring();

    // Its owner shortens and rewrites it all the time.
    std::atomic<bool> done = false;
    std::thread owner([&] {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        while (!done) {
            EXPECT_EQ(::ftruncate(fd, 0), 0);
            for (qsizetype at = 0; at < png.size() && !done; at += 65536)
                EXPECT_GT(::pwrite(fd, png.constData() + at, std::min<qsizetype>(65536, png.size() - at), at), 0);
        }
        ::close(fd);
    });
    constexpr int copies = 12;
    for (int i = 0; i < copies; ++i) {
        (new ForeignClipboardContent)
            ->offer(u"text/uri-list"_s, QUrl::fromLocalFile(file).toEncoded())
            .offer(u"text/plain"_s, u"shared %1"_s.arg(i).toUtf8())
            .putOnClipboard();
        tick(*model);
    }
    done = true;
    owner.join();
    // Each copy was handled: the picture kept as it was read, or its name when no
    // picture was there (a picture read the same as the one before is a repeat).
    EXPECT_EQ(model->capture().lastChange(), Pasteboard::general().changeCount());
    EXPECT_GE(model->items().size(), 1u);
    EXPECT_LE(model->items().size(), std::size_t(copies));

    // A file that is no regular file is not read at all.
    (new ForeignClipboardContent)
        ->offer(u"text/uri-list"_s, QUrl::fromLocalFile(u"/dev/zero"_s).toEncoded())
        .offer(u"text/plain"_s, QByteArray("zero"))
        .putOnClipboard();
    tick(*model);
    EXPECT_EQ(model->items().front().kind, ClipboardKind::text);
}

// A file named on the clipboard is opened for reading only when it is a regular file:
// the path is taken without opening what it names, so a device never sees an open and a
// pipe without a writer cannot stall the read; a link is not followed.
TEST_F(ClipboardCaptureTest, OnlyARegularCopiedFileIsOpenedAndRead)
{
    const QByteArray png = encodedImage(picture(6, 4), "PNG");
    const QString regular = temporaryFile(u"regular.png"_s, png);
    const QString linked = temporaryFile(u"linked-target.png"_s, encodedImage(picture(8, 8), "PNG"));
    const QString link = QDir(testing::TemporaryHome::path()).filePath(u"link.png"_s);
    ASSERT_TRUE(QFile::link(linked, link));
    const QString pipe = QDir(testing::TemporaryHome::path()).filePath(u"pipe.png"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    struct Case {
        QString path;
        std::optional<int> error; // none: read whole
        qint64 limit = 1 << 20;
    };
    const Case cases[] = {
        {regular, std::nullopt},
        {regular, EFBIG, png.size() - 1},
        {u"/dev/zero"_s, EINVAL},
        {pipe, EINVAL},
        {link, ELOOP},
        {testing::TemporaryHome::path(), EISDIR},
        {regular + u"-missing"_s, ENOENT},
        {u"relative/regular.png"_s, EINVAL},
        {regular + QChar(u'\0') + u".png"_s, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto read = readCopiedFile(c.path, c.limit);
        if (!c.error) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, png);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), *c.error);
        }
    }

    // Named together on the clipboard, only the regular picture is taken.
    auto model = monitoring();
    QByteArray list;
    for (const QString& path : {u"/dev/zero"_s, pipe, link, regular})
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    (new ForeignClipboardContent)->offer(u"text/uri-list"_s, list).putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items().front().preview, u"Copied image \u2022 6 \u00D7 4"_s);
    EXPECT_EQ(payload(model->items().front()), png);
}

// A copied file list has one budget however it is made: a file named again (under its
// name or another) is read once, and the files together are read up to the bytes one
// picture may have. (500 lines naming one sparse 200 MiB file took a minute to read, and
// held up every later copy.)
TEST_F(ClipboardCaptureTest, ACopiedFileListIsReadWithinOneBudget)
{
    const QByteArray png = encodedImage(picture(6, 4), "PNG");
    const QString small = temporaryFile(u"small.png"_s, png);
    const auto sparse = [&](const QString& name, qint64 size) {
        const QString file = temporaryFile(name, {});
        EXPECT_EQ(::truncate(QFile::encodeName(file).constData(), size), 0);
        return file;
    };
    constexpr qint64 mebibyte = 1024 * 1024;
    const QString large = sparse(u"large.png"_s, 200 * mebibyte);
    const QString largeAgain = QDir(testing::TemporaryHome::path()).filePath(u"large-again.png"_s);
    ASSERT_EQ(::link(QFile::encodeName(large).constData(), QFile::encodeName(largeAgain).constData()), 0);
    QStringList three;
    for (const QString& name : {u"a.png"_s, u"b.png"_s, u"c.png"_s})
        three.append(sparse(name, 100 * mebibyte));

    struct Case {
        const char* what;
        QStringList files;
        bool pictureKept;
    };
    QStringList repeats;
    for (int i = 0; i < 250; ++i)
        repeats << large << largeAgain;
    const Case cases[] = {
        {"three files of 100 MiB, then a picture", three + QStringList{small}, false},
        {"one large file named 500 times, under two names, then a picture", repeats + QStringList{small}, true},
    };
    auto model = monitoring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray list;
        for (const QString& file : c.files)
            list += QUrl::fromLocalFile(file).toEncoded() + "\r\n";
        (new ForeignClipboardContent)->offer(u"text/uri-list"_s, list).putOnClipboard();
        tick(*model);
        if (c.pictureKept) {
            ASSERT_EQ(model->items().size(), 1u);
            EXPECT_EQ(payload(model->items().front()), png);
        } else {
            EXPECT_TRUE(model->items().empty());
            EXPECT_EQ(model->message(), u"The copied image was not saved because it is too large."_s);
        }
    }
}

// A file URL names a path on this computer only without a host (or with "localhost"):
// Qt reads "file://host/etc/x.png" as "//host/etc/x.png", which this system opens as
// "/host/etc/x.png".
TEST_F(ClipboardCaptureTest, FileURLsNameAPathOnThisComputerOnly)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"file:///home/ada/a%20b.png", u"/home/ada/a b.png"_s},
        {"file://localhost/home/ada/a.png", u"/home/ada/a.png"_s},
        {"file://LOCALHOST/home/ada/a.png", u"/home/ada/a.png"_s},
        {"file://otherhost/etc/b.png", QString()},
        {"file:////otherhost/etc/b.png", QString()},
        {"https://example.com/c.png", QString()},
    };
    for (const auto& [url, path] : cases)
        EXPECT_EQ(localPathOfFileURL(QUrl::fromEncoded(url)), path) << url.toStdString();
    // The list keeps the local files in order and passes over comments and other URLs.
    const QList<QUrl> files =
        localFilesOfUriList("# a comment\r\nfile:///a.png\r\n  https://example.com/b.png  \n\nfile:///c.png");
    EXPECT_EQ(files, (QList<QUrl>{QUrl(u"file:///a.png"_s), QUrl(u"file:///c.png"_s)}));
    // A list sent as a C string, its zero byte at the end, still names its file.
    EXPECT_EQ(localFilesOfUriList(QByteArrayLiteral("file:///a.png\r\n\0")), QList<QUrl>{QUrl(u"file:///a.png"_s)});
    EXPECT_EQ(localFilesOfUriList(QByteArrayLiteral("file:///a.png\0")), QList<QUrl>{QUrl(u"file:///a.png"_s)});
}

TEST_F(ClipboardCaptureTest, AnUnreadablePhonePhotoAsksForAccessOncePerRun)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not hold for root";
    const QString sharedFolder = ClipboardPhotoAccess::sharedPasteboardFolder();
    const QByteArray png = encodedImage(picture(2, 2), "PNG");
    auto model = monitoring();
    QSignalSpy needs(&model->capture().photoAccess(), &ClipboardPhotoAccess::needsIPhonePhotoAccessChanged);
    for (const QString& name : {u"first.png"_s, u"second.png"_s}) {
        putFile(sharedFolder + "/" + name, png);
        ASSERT_EQ(::chmod(QFile::encodeName(sharedFolder + "/" + name).constData(), 0), 0);
        (new ForeignClipboardContent)
            ->offer(u"text/uri-list"_s, QUrl::fromLocalFile(sharedFolder + "/" + name).toEncoded())
            .offer(u"image/png"_s)
            .putOnClipboard();
        tick(*model);
        EXPECT_TRUE(model->capture().photoAccess().needsIPhonePhotoAccess());
        EXPECT_EQ(model->message(), u"Allow iPhone Photos to save photos copied from your iPhone."_s);
        // No wait is set while access is missing: the change is not looked at again.
        now_ = now_.addingSeconds(1);
        tick(*model);
    }
    EXPECT_TRUE(model->items().empty());
    EXPECT_GE(needs.count(), 2);

    // A readable image file clears the need.
    const QString readable = temporaryFile(u"ok.png"_s, png);
    (new ForeignClipboardContent)->offer(u"text/uri-list"_s, QUrl::fromLocalFile(readable).toEncoded()).putOnClipboard();
    tick(*model);
    EXPECT_FALSE(model->capture().photoAccess().needsIPhonePhotoAccess());
    EXPECT_EQ(model->items().size(), 1u);
}

// On a disk too small for a picture: the picture waits, a text saved meanwhile does not
// take the status from it, and the picture is logged as saved when it is, not before.
TEST_F(ClipboardCaptureTest, WhileAPictureWaitsForRoomTheStatusSaysSoAndItsSaveIsLoggedWhenItHappens)
{
    testing::SmallDisk disk(folder_, 256 * 1024);
    if (disk.notPermitted())
        GTEST_SKIP() << disk.failure().toStdString();
    ASSERT_TRUE(disk.failure().isEmpty()) << disk.failure().toStdString();
    const QString diskFull = u"The disk is full, so the latest copies are not saved yet. They are kept until the app "
                             u"quits and saved as soon as there is room."_s;
    const QString imageSaved = u"kelmar.history: Image decoded and saved to clipboard history"_s;
    const testing::CapturedLog log;
    auto model = monitoring();

    // Noise, which no compression makes fit.
    QImage noise(400, 400, QImage::Format_RGB32);
    QRandomGenerator pixels(59);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, pixels.generate());
    const QByteArray png = encodedImage(noise, "PNG");
    ASSERT_GT(png.size(), 256 * 1024);
    (new ForeignClipboardContent)->offer(u"image/png"_s, png).putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    const QUuid picture = model->items().front().id;
    EXPECT_TRUE(model->isNotSaved(picture));
    EXPECT_EQ(model->message(), diskFull);
    EXPECT_EQ(log.linesContaining(u"kelmar.history: Decoded image data from type image/png"_s).size(), 1);
    EXPECT_EQ(log.linesContaining(imageSaved).size(), 0) << "logged as saved before it was";

    // A small text finds room; the picture still waits, and the status goes on saying so.
    (new ForeignClipboardContent)->offer(u"text/plain"_s, "a small note").putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 2u);
    EXPECT_FALSE(model->isNotSaved(model->items().front().id));
    EXPECT_TRUE(model->isNotSaved(picture));
    EXPECT_EQ(model->message(), diskFull);
    EXPECT_EQ(ids(readIndex()), ids({model->items().front()}));
    EXPECT_EQ(log.linesContaining(imageSaved).size(), 0);

    // Room again: the retry saves the picture, and that is when it is logged.
    ASSERT_TRUE(disk.resize(4 * 1024 * 1024));
    auto* retry = model->findChild<QTimer*>(u"clipboard-save-retry"_s);
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
    model->waitForSaves();
    EXPECT_EQ(model->notSavedCount(), 0);
    EXPECT_EQ(model->message(), u"There is room on the disk again, and the clipboard history is saved."_s);
    EXPECT_EQ(log.linesContaining(imageSaved).size(), 1);
    EXPECT_EQ(readIndex(), model->items());
    EXPECT_EQ(payload(model->items()[1]), png);
}

// A preview is the first 500 user-perceived characters, however many code units each takes:
// a text of long characters keeps all of them (its last word is found) and is never cut
// inside one, so its preview reads the same after a restart and a repeat is told; so is a
// repeat of an item whose preview an earlier version cut after 4000 code units.
TEST_F(ClipboardCaptureTest, APreviewOfLongCharactersKeepsItsFirst500AndARepeatIsTold)
{
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"_s;
    const QString piled = u"e"_s + QString(39, QChar(0x0301)); // one character of 40 code units
    const struct {
        const char* name;
        QString text;
        QString preview;
    } cuts[] = {
        {"400 family emoji between a letter and a word", u"a"_s + family.repeated(400) + u"TAILWORD"_s,
         u"a"_s + family.repeated(400) + u"TAILWORD"_s},
        {"600 family emoji", family.repeated(600), family.repeated(500)},
        {"600 flags", u"\U0001F1F3\U0001F1F1"_s.repeated(600), u"\U0001F1F3\U0001F1F1"_s.repeated(500)},
        {"characters of piled marks beyond the longest preview", piled.repeated(600), piled.repeated(400)},
        {"one character longer than the longest preview", u"x"_s + QString(20000, QChar(0x0301)),
         u"x"_s + QString(15999, QChar(0x0301))},
    };
    // (Long texts are compared, not printed.)
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const QString preview = ClipboardCapture::clean(cut.text);
        EXPECT_TRUE(preview == cut.preview) << preview.size() << " code units, not " << cut.preview.size();
    }

    const QString text = cuts[0].text;
    auto model = monitoring();
    (new ForeignClipboardContent)->offer(u"text/plain"_s, text.toUtf8()).putOnClipboard();
    tick(*model);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_TRUE(model->items().front().preview == text) << model->items().front().preview.text().size();
    model->setSearch(u"tailword"_s);
    EXPECT_EQ(model->filteredItems().size(), 1u);
    model->setSearch({});

    // After a restart the preview is as it was, so the same copy again is a repeat.
    model.reset();
    model = monitoring();
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_TRUE(model->items().front().preview == text) << model->items().front().preview.text().size();
    (new ForeignClipboardContent)->offer(u"text/plain"_s, text.toUtf8()).putOnClipboard();
    tick(*model);
    EXPECT_EQ(model->items().size(), 1u);

    // An item saved by an earlier version, whose preview was cut inside an emoji: the same
    // copy again is a repeat, a different text with the same start is not.
    renewHome();
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
    ClipboardRecord earlier = record(ClipboardKind::text, text.left(4001), 60, false, text.toUtf8());
    ASSERT_TRUE(earlier.preview.text().at(4000).isHighSurrogate());
    writeIndex({earlier});
    model = monitoring();
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_FALSE(model->items().front().preview.text().at(4000).isSurrogate()) << "a lone surrogate is not kept";
    (new ForeignClipboardContent)->offer(u"text/plain"_s, text.toUtf8()).putOnClipboard();
    tick(*model);
    EXPECT_EQ(model->items().size(), 1u);
    (new ForeignClipboardContent)->offer(u"text/plain"_s, (text + u" and more"_s).toUtf8()).putOnClipboard();
    tick(*model);
    EXPECT_EQ(model->items().size(), 2u);
}

} // namespace
} // namespace kelmar
