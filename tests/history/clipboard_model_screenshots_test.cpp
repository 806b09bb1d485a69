// Screenshots from the watched folder, through the store, onto the application's real
// (offscreen) clipboard and into the history.
#include "clipboard_model_fixture.h"
#include "history/clipboard_capture.h"
#include "encoded_image.h"
#include "screenshot_watcher_reports.h"

#include "history/clipboard_folder_dialog.h"
#include "history/clipboard_screenshot_folder_follower.h"
#include "history/clipboard_screenshot_preferences.h"
#include "history/clipboard_screenshot_watcher.h"
#include "platform/settings_registry.h"
#include "platform/crypto.h"
#include "platform/folder_bookmark.h"
#include "platform/pasteboard.h"
#include "support/black_png.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testing::ClipboardModelTest;
using testing::SettingChanges;
using testing::chooseScreenshots;
using testing::encodedImage;
using testing::pngOfWidth;

// A folder dialog that answers as the test says.
class ScriptedFolderDialog final : public ClipboardFolderDialog {
public:
    ScriptedFolderDialog(std::optional<QString> answer, int& runs) : answer_(std::move(answer)), runs_(runs) {}
    void open() override {}
    void bringToFront() override {}
    std::optional<QString> run() override
    {
        ++runs_;
        return answer_;
    }

private:
    std::optional<QString> answer_;
    int& runs_;
};

class ClipboardScreenshotsTest : public ClipboardModelTest {
public:
    void SetUp() override
    {
        ClipboardModelTest::SetUp();
        UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
        shots_ = testing::TemporaryHome::path() + u"/Shots"_s;
        ASSERT_TRUE(QDir().mkpath(shots_));
        UserDefaults::standard().setString(Settings::screenshotFolderPath.name, shots_);
        // Something of our own on the clipboard, to tell whether a screenshot replaced it.
        Pasteboard::general().writeText(u"before"_s);
    }

    // A store whose watcher has taken in the folder as it is.
    std::unique_ptr<ClipboardModel> started()
    {
        auto model = start();
        if (model->capture().screenshotWatcher()) {
            model->capture().screenshotWatcher()->synchronize();
            listen(*model);
        }
        return model;
    }

    // Hears what the store's current watcher makes of its files.
    void listen(ClipboardModel& model) { model.capture().screenshotWatcher()->setReport(reports_.receiver()); }

    // Returns once the store's watcher is done with every file put in `folder` before, and
    // the store has taken what it delivered: a file that is no screenshot, put last, is
    // given up only after every earlier candidate's window.
    void settle(ClipboardModel& model, const QString& folder)
    {
        listen(model);
        const QString marker = u"settled-%1.txt"_s.arg(++settled_);
        putFile(folder + u"/"_s + marker, "not a screenshot");
        ASSERT_TRUE(reports_.waitFor(marker, testing::ScreenshotWatcherReports::Outcome::givenUp));
        QCoreApplication::sendPostedEvents();
    }

    // The width of the picture on the clipboard offered as PNG, with its TIFF form too;
    // none when the clipboard holds no such picture.
    static std::optional<int> clipboardScreenshotWidth()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasFormat(u"image/png"_s) || !data->hasFormat(u"image/tiff"_s))
            return std::nullopt;
        const QImage png = QImage::fromData(data->data(u"image/png"_s), "PNG");
        const QImage tiff = QImage::fromData(data->data(u"image/tiff"_s), "TIFF");
        EXPECT_EQ(png.size(), tiff.size());
        return png.width();
    }

    static bool clipboardHoldsText(const QString& text)
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasText() && data->text() == text && !data->hasFormat(u"image/png"_s);
    }

    // Runs the event loop until a screenshot is on the clipboard.
    static bool waitForScreenshot(int width)
    {
        return QTest::qWaitFor([&] { return clipboardScreenshotWidth() == width; }, 5000);
    }

    // Lets the watcher deliver a file while the store cannot take the delivery yet (the
    // event loop does not run meanwhile).
    void letTheWatcherDeliver(const QString& name)
    {
        ASSERT_TRUE(reports_.waitFor(name, testing::ScreenshotWatcherReports::Outcome::delivered));
    }

    std::vector<ClipboardRecord> images(const ClipboardModel& model) const
    {
        std::vector<ClipboardRecord> found;
        for (const auto& record : model.items())
            if (record.kind == ClipboardKind::image)
                found.push_back(record);
        return found;
    }

    QString shots_;
    testing::ScreenshotWatcherReports reports_;
    int settled_ = 0;
};

TEST_F(ClipboardScreenshotsTest, WhileMonitoringAScreenshotBecomesOneImageItem)
{
    auto model = started();
    ASSERT_EQ(model->message(), u"Clipboard monitoring is active"_s);
    ASSERT_NE(model->capture().screenshotWatcher(), nullptr);

    putFile(shots_ + u"/Screenshot from 2024-01-01 12-00-00.png"_s, pngOfWidth(31));
    ASSERT_TRUE(waitForScreenshot(31));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->items().empty(); }, 5000));
    // Later capture steps see nothing new.
    settle(*model, shots_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->capture().lastChange() == Pasteboard::general().changeCount(); }, 5000));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items().front().kind, ClipboardKind::image);
    EXPECT_EQ(model->message(), u"Saved image \u2022 1 of 50 items"_s);
    EXPECT_EQ(model->capture().lastChange(), Pasteboard::general().changeCount());
}

// A picture this program puts on the clipboard is held there while the clipboard is ours:
// beside its PNG it is offered as a bitmap (a TIFF, and the formats Qt makes of its decoded
// image) only while it is small, whether it is a screenshot or a picture copied back from
// the history. (A 500 KB screenshot of 16384 x 8192 pixels was held as a 512 MB TIFF and
// a 512 MB decoded image.)
TEST_F(ClipboardScreenshotsTest, ALargePictureOnOurClipboardIsOfferedAsItsPngAlone)
{
    auto model = started();
    struct Case {
        const char* what;
        QByteArray png;
        bool asBitmap;
    };
    const Case cases[] = {
        {"640 x 480 pixels", testing::blackPng(640, 480), true},
        {"4097 x 4097 pixels", testing::blackPng(4097, 4097), false},
    };
    // Whether the clipboard offers the picture as a bitmap besides its PNG (a screenshot's
    // bitmap is a TIFF too).
    const auto offered = [](const QByteArray& png, bool asBitmap, bool tiffOfABitmap) {
        EXPECT_TRUE(testing::waitUntil([] { return !Pasteboard::general().isDecodingImage(); }, 30'000));
        QCoreApplication::sendPostedEvents();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->data(u"image/png"_s) == png);
        EXPECT_EQ(data->hasImage(), asBitmap);
        EXPECT_EQ(data->hasFormat(u"image/tiff"_s), asBitmap && tiffOfABitmap);
    };
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = model->items().size();
        putFile(shots_ + u"/Screenshot from 2024-01-01 12-00-0%1.png"_s.arg(++shot), c.png);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->items().size() == before + 1; }, 30'000));
        offered(c.png, c.asBitmap, true);

        Pasteboard::general().writeText(u"between"_s);
        ASSERT_TRUE(model->restore(model->items().front(), false));
        offered(c.png, c.asBitmap, false);
    }
}

// A screenshot is decoded once, by the watcher: the bitmap it made is offered with its PNG
// in the same write, and nothing decodes the PNG again to offer it.
TEST_F(ClipboardScreenshotsTest, AScreenshotIsDecodedOnceAndItsBitmapOfferedWithIt)
{
    auto model = started();
    std::optional<bool> offeredAtOnce;
    std::optional<bool> decodedAgain;
    QObject::connect(&Pasteboard::general(), &Pasteboard::changed, model.get(), [&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (offeredAtOnce || !data || !data->hasFormat(u"image/png"_s))
            return;
        offeredAtOnce = data->hasImage();
        decodedAgain = Pasteboard::general().isDecodingImage();
    });
    putFile(shots_ + u"/Screenshot from 2024-01-01 12-00-00.png"_s, pngOfWidth(33));
    ASSERT_TRUE(waitForScreenshot(33));
    ASSERT_TRUE(offeredAtOnce.has_value());
    EXPECT_TRUE(*offeredAtOnce);
    EXPECT_FALSE(*decodedAgain);
    EXPECT_EQ(qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData()).width(), 33);
}

TEST_F(ClipboardScreenshotsTest, WithoutMonitoringAScreenshotIsOnlyPutOnTheClipboard)
{
    UserDefaults::standard().setBool(Settings::monitorAtLaunch.name, false);
    auto model = started();
    ASSERT_EQ(model->message(), u"Clipboard monitoring is off"_s);

    putFile(shots_ + u"/Screenshot_20240101_120000.png"_s, pngOfWidth(32));
    ASSERT_TRUE(waitForScreenshot(32));
    settle(*model, shots_);
    EXPECT_TRUE(model->items().empty());
}

TEST_F(ClipboardScreenshotsTest, LateDeliveriesAreDropped)
{
    UserDefaults::standard().setBool(Settings::monitorAtLaunch.name, false);
    auto model = started();

    // Turned off while the delivery is on its way: dropped.
    putFile(shots_ + u"/Screenshot_20240101_120000.png"_s, pngOfWidth(33));
    letTheWatcherDeliver(u"Screenshot_20240101_120000.png"_s);
    chooseScreenshots(false);
    EXPECT_EQ(model->capture().screenshotWatcher(), nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(clipboardHoldsText(u"before"_s));

    // Turned off and on again: the setting is on, but the delivery belongs to the
    // watcher that was stopped, and the new watcher counts the file as already there.
    chooseScreenshots(true);
    model->capture().screenshotWatcher()->synchronize();
    listen(*model);
    putFile(shots_ + u"/Screenshot_20240101_130000.png"_s, pngOfWidth(34));
    letTheWatcherDeliver(u"Screenshot_20240101_130000.png"_s);
    chooseScreenshots(false);
    chooseScreenshots(true);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(clipboardHoldsText(u"before"_s));

    // The same, without any change of setting, arrives.
    model->capture().screenshotWatcher()->synchronize();
    listen(*model);
    putFile(shots_ + u"/Screenshot_20240101_140000.png"_s, pngOfWidth(35));
    letTheWatcherDeliver(u"Screenshot_20240101_140000.png"_s);
    ASSERT_TRUE(waitForScreenshot(35));
    settle(*model, shots_);
    EXPECT_EQ(clipboardScreenshotWidth(), 35);
    EXPECT_TRUE(model->items().empty());
}

TEST_F(ClipboardScreenshotsTest, TheWatcherRunsOnlyWhenAllowedAndRestartsOnlyOnAChange)
{
    // Not before the first-run setup is complete.
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, false);
    EXPECT_EQ(start()->capture().screenshotWatcher(), nullptr);
    UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);

    // Not while the setting is off.
    UserDefaults::standard().setBool(Settings::automaticallyCopiesScreenshots.name, false);
    EXPECT_EQ(start()->capture().screenshotWatcher(), nullptr);
    UserDefaults::standard().remove(Settings::automaticallyCopiesScreenshots.name);

    auto model = started();
    ClipboardScreenshotWatcher* first = model->capture().screenshotWatcher();
    ASSERT_NE(first, nullptr);
    SettingChanges changed(Settings::automaticallyCopiesScreenshots);
    const auto settingsBefore = settingsState();
    chooseScreenshots(true);
    EXPECT_EQ(model->capture().screenshotWatcher(), first);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(settingsState(), settingsBefore);

    chooseScreenshots(false);
    EXPECT_EQ(model->capture().screenshotWatcher(), nullptr);
    EXPECT_EQ(UserDefaults::standard().boolValue(Settings::automaticallyCopiesScreenshots.name), false);
    chooseScreenshots(true);
    EXPECT_NE(model->capture().screenshotWatcher(), nullptr);
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(ClipboardScreenshotsTest, NoWatcherOnceTheStorageIsLocked)
{
    ASSERT_TRUE(createPrivateFolder(folder_));
    ASSERT_TRUE(ClipboardSecureStorage::write("[]", path(u"history.json"_s)));
    // A history sealed under another key than the keyring's locks the store.
    auto other = std::make_shared<InMemoryKeychain>();
    other->addPassword(ClipboardSecureStorage::keychainService, ClipboardSecureStorage::keychainAccount,
                       crypto::randomBytes(32));
    Keychain::setShared(other);
    auto model = started();
    ASSERT_FALSE(model->storageIsReady());
    EXPECT_EQ(model->capture().screenshotWatcher(), nullptr);
    chooseScreenshots(false);
    chooseScreenshots(true);
    EXPECT_EQ(model->capture().screenshotWatcher(), nullptr);
}

TEST_F(ClipboardScreenshotsTest, ChoosingAndResettingTheFolder)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.remove(Settings::screenshotFolderPath.name);
    const QString pictures = testing::TemporaryHome::path() + u"/Pictures"_s;
    ASSERT_TRUE(QDir().mkpath(pictures));
    UserDefaults::standard().setBool(Settings::monitorAtLaunch.name, false);
    auto model = started();
    EXPECT_EQ(model->capture().screenshotFolderPath(), QString());

    int runs = 0;
    std::vector<ClipboardFolderDialogOptions> asked;
    std::optional<QString> answer;
    model->capture().setFolderDialogFactory([&](const ClipboardFolderDialogOptions& options) {
        asked.push_back(options);
        return std::make_unique<ScriptedFolderDialog>(answer, runs);
    });
    QSignalSpy pathChanged(&model->capture(), &ClipboardCapture::screenshotFolderPathChanged);

    // Cancelled: nothing changes.
    const auto settingsBefore = settingsState();
    ClipboardScreenshotWatcher* watcher = model->capture().screenshotWatcher();
    model->capture().chooseScreenshotFolder();
    ASSERT_EQ(runs, 1);
    EXPECT_EQ(asked.front().title, u"Screenshot Capture Source"_s);
    EXPECT_EQ(asked.front().message, u"Choose the folder where your screenshots are saved."_s);
    EXPECT_EQ(asked.front().startFolder, pictures);
    EXPECT_FALSE(asked.front().prompt);
    EXPECT_EQ(settingsState(), settingsBefore);
    EXPECT_EQ(model->capture().screenshotWatcher(), watcher);
    EXPECT_EQ(pathChanged.size(), 0);

    // Chosen (spelled with a redundant component): path and bookmark stored, watched.
    answer = shots_ + u"/./"_s;
    model->capture().chooseScreenshotFolder();
    EXPECT_EQ(model->capture().screenshotFolderPath(), shots_);
    EXPECT_EQ(pathChanged.size(), 1);
    EXPECT_EQ(defaults.stringValue(Settings::screenshotFolderPath.name), shots_);
    const auto bookmark = defaults.dataValue(QString::fromLatin1(Settings::screenshotFolderBookmark.name));
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(FolderBookmark::resolve(*bookmark)->path, shots_);
    model->capture().screenshotWatcher()->synchronize();
    putFile(shots_ + u"/Screenshot_20240101_120000.png"_s, pngOfWidth(36));
    ASSERT_TRUE(waitForScreenshot(36));

    // Reset: both keys go, and the desktop's location is watched again.
    model->capture().setScreenshotFolder(std::nullopt);
    EXPECT_EQ(model->capture().screenshotFolderPath(), QString());
    EXPECT_EQ(pathChanged.size(), 2);
    EXPECT_FALSE(defaults.contains(Settings::screenshotFolderPath.name));
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(Settings::screenshotFolderBookmark.name)));
    model->capture().screenshotWatcher()->synchronize();
    putFile(shots_ + u"/Screenshot_20240101_130000.png"_s, pngOfWidth(37));
    putFile(pictures + u"/Screenshot_20240101_140000.png"_s, pngOfWidth(38));
    ASSERT_TRUE(waitForScreenshot(38));
    settle(*model, pictures);
    EXPECT_EQ(clipboardScreenshotWidth(), 38);
}

// A fresh account has no Desktop, and its Pictures/Screenshots folder comes with the first
// screenshot: with no folder chosen, screenshots saved there become items, whether the
// folder is there at start or made afterwards.
TEST_F(ClipboardScreenshotsTest, AFreshAccountsScreenshotsBecomeItemsWithoutADesktop)
{
    for (const bool madeLater : {false, true}) {
        SCOPED_TRACE(madeLater ? "folder made after start" : "folder there at start");
        renewHome();
        SetUp();
        UserDefaults::standard().remove(Settings::screenshotFolderPath.name);
        const QString home = testing::TemporaryHome::path();
        ASSERT_FALSE(QFileInfo::exists(home + u"/Desktop"_s));
        const QString screenshots = home + u"/Pictures/Screenshots"_s;
        if (!madeLater) {
            ASSERT_TRUE(QDir().mkpath(screenshots));
        }
        auto model = started();
        ASSERT_NE(model->capture().screenshotWatcher(), nullptr);
        EXPECT_EQ(model->capture().screenshotFolderIsMissing(), madeLater);
        QSignalSpy told(&model->capture(), &ClipboardCapture::screenshotFolderPathChanged);
        if (madeLater) {
            // The screenshot tool makes the folder and saves into it at once.
            ASSERT_TRUE(QDir().mkpath(screenshots));
        }
        putFile(screenshots + u"/Screenshot from 2024-01-01 12-00-00.png"_s, pngOfWidth(45));
        ASSERT_TRUE(waitForScreenshot(45));
        ASSERT_TRUE(QTest::qWaitFor([&] { return images(*model).size() == 1; }, 5000));
        EXPECT_FALSE(model->capture().screenshotFolderIsMissing());
        EXPECT_EQ(told.size(), madeLater ? 1 : 0);
    }
}

// With no folder chosen, the watcher follows the desktop's screenshot location as it
// changes under the running program: the preferred folder appearing with the first
// screenshot, and user-dirs.dirs naming another Pictures folder.
TEST_F(ClipboardScreenshotsTest, TheWatcherFollowsTheScreenshotLocationAsItChanges)
{
    UserDefaults::standard().remove(Settings::screenshotFolderPath.name);
    const QString home = testing::TemporaryHome::path();
    ASSERT_TRUE(QDir().mkpath(home + u"/Desktop"_s));
    ASSERT_FALSE(QFileInfo::exists(home + u"/Pictures"_s));
    auto model = started();
    ASSERT_NE(model->capture().screenshotWatcher(), nullptr);
    QSignalSpy moved(&model->capture(), &ClipboardCapture::screenshotFolderPathChanged);
    const auto waitForTheWatcherToMove = [&](int times) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return moved.size() == times; }, 5000));
        EXPECT_EQ(model->capture().screenshotFolderPath(), QString()); // still no folder chosen
        ASSERT_NE(model->capture().screenshotWatcher(), nullptr);
        model->capture().screenshotWatcher()->synchronize();
    };

    // The first screenshot on a fresh account makes ~/Pictures/Screenshots.
    const QString screenshots = home + u"/Pictures/Screenshots"_s;
    ASSERT_TRUE(QDir().mkpath(screenshots));
    waitForTheWatcherToMove(1);
    EXPECT_EQ(ClipboardScreenshotPreferences::defaultDirectory(), screenshots);
    putFile(screenshots + u"/Screenshot from 2024-01-01 12-00-00.png"_s, pngOfWidth(41));
    ASSERT_TRUE(waitForScreenshot(41));

    // The Pictures folder renamed and recorded anew.
    const QString bilder = home + u"/Bilder"_s;
    ASSERT_TRUE(QDir().mkpath(bilder));
    putFile(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/user-dirs.dirs"_s,
            "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    waitForTheWatcherToMove(2);
    EXPECT_EQ(ClipboardScreenshotPreferences::defaultDirectory(), bilder);
    putFile(screenshots + u"/Screenshot from 2024-01-01 13-00-00.png"_s, pngOfWidth(42));
    putFile(bilder + u"/Screenshot from 2024-01-01 14-00-00.png"_s, pngOfWidth(43));
    ASSERT_TRUE(waitForScreenshot(43));
    settle(*model, bilder);
    EXPECT_EQ(clipboardScreenshotWidth(), 43); // the old folder is no longer watched

    // A chosen folder is not left for the desktop's location.
    model->capture().setScreenshotFolder(shots_);
    ASSERT_TRUE(QDir().mkpath(bilder + u"/Screenshots"_s));
    QTest::qWait(ClipboardScreenshotFolderFollower::settleMilliseconds * 3);
    EXPECT_EQ(moved.size(), 3); // only the choice itself
    EXPECT_EQ(model->capture().screenshotFolderPath(), shots_);
}

} // namespace
} // namespace kelmar
