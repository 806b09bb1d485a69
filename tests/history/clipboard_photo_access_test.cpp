// Access to the folder where photos copied on a phone arrive, with the folder dialog
// played by the test.
#include "clipboard_model_fixture.h"
#include "history/clipboard_capture.h"

#include "history/clipboard_folder_dialog.h"
#include "platform/folder_bookmark.h"
#include "platform/pasteboard.h"

#include <QSignalSpy>
#include <QTest>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;

// A folder dialog that stays open until the test answers for the user.
class PendingFolderDialog final : public ClipboardFolderDialog {
public:
    void open() override { ++opened; }
    void bringToFront() override { ++broughtToFront; }
    std::optional<QString> run() override { return std::nullopt; }
    void answer(const std::optional<QString>& folder) { Q_EMIT finished(folder); }

    int opened = 0;
    int broughtToFront = 0;
};

class PhotoAccessTest : public ClipboardModelTest {
public:
    void SetUp() override
    {
        ClipboardModelTest::SetUp();
        UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
        // Monitoring off: only the access flow itself looks at the clipboard.
        UserDefaults::standard().setBool(Settings::monitorAtLaunch.name, false);
        UserDefaults::standard().setBool(Settings::automaticallyCopiesScreenshots.name, false);
        shared_ = ClipboardPhotoAccess::sharedPasteboardFolder();
    }

    std::unique_ptr<ClipboardModel> startWithDialogs()
    {
        auto model = start();
        model->capture().setFolderDialogFactory([this](const ClipboardFolderDialogOptions& options) {
            asked_.push_back(options);
            auto dialog = std::make_unique<PendingFolderDialog>();
            dialog_ = dialog.get();
            return dialog;
        });
        return model;
    }

    // The user picks a folder (or cancels) and the store takes the answer.
    void answer(const std::optional<QString>& folder)
    {
        ASSERT_NE(dialog_, nullptr);
        dialog_->answer(folder);
        dialog_ = nullptr;
        QCoreApplication::processEvents();
    }

    std::optional<QByteArray> storedAccess() const
    {
        return UserDefaults::standard().dataValue(Settings::photoAccess.name);
    }

    QString shared_;
    std::vector<ClipboardFolderDialogOptions> asked_;
    PendingFolderDialog* dialog_ = nullptr;
};

TEST_F(PhotoAccessTest, WithoutTheFolderAccessIsNotAvailable)
{
    auto model = startWithDialogs();
    model->capture().photoAccess().requestIPhonePhotoAccess();
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(model->message(), u"iPhone clipboard photos are not available on this system."_s);
    EXPECT_FALSE(model->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_FALSE(storedAccess());
}

TEST_F(PhotoAccessTest, GrantingAccessStoresItAndReadsTheClipboardAgain)
{
    ASSERT_TRUE(QDir().mkpath(shared_));
    auto model = startWithDialogs();
    QSignalSpy granted(&model->capture().photoAccess(), &ClipboardPhotoAccess::hasIPhonePhotoAccessChanged);

    model->capture().photoAccess().requestIPhonePhotoAccess();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, u"Allow iPhone Clipboard Photos"_s);
    EXPECT_EQ(asked_[0].message,
              u"Choose the shared clipboard folder so Kelmar can save photos copied from your iPhone."_s);
    EXPECT_EQ(asked_[0].prompt, std::optional<QString>(u"Allow Photos"_s));
    EXPECT_EQ(asked_[0].startFolder, shared_);
    EXPECT_TRUE(asked_[0].showsHiddenFiles);
    ASSERT_EQ(dialog_->opened, 1);

    // Asked again while the dialog is open: the same dialog comes forward.
    model->capture().photoAccess().requestIPhonePhotoAccess();
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(dialog_->broughtToFront, 1);

    // Cancelled: nothing changes.
    answer(std::nullopt);
    EXPECT_FALSE(model->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_FALSE(storedAccess());

    // Another folder: refused with a hint.
    model->capture().photoAccess().requestIPhonePhotoAccess();
    answer(testing::TemporaryHome::path());
    EXPECT_EQ(model->message(), u"Choose the shared clipboard folder shown in the permission window."_s);
    EXPECT_FALSE(model->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_FALSE(storedAccess());

    // The folder, spelled another way: granted. The copy that is on the clipboard
    // already is looked at again although the clipboard has not changed since.
    Pasteboard::general().writeText(u"caption of a photo"_s);
    model->capture().setLastChange(Pasteboard::general().changeCount());
    model->capture().photoAccess().requestIPhonePhotoAccess();
    answer(shared_ + u"/../shared-pasteboard/."_s);
    EXPECT_TRUE(model->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_FALSE(model->capture().photoAccess().needsIPhonePhotoAccess());
    EXPECT_EQ(granted.size(), 1);
    ASSERT_TRUE(storedAccess());
    EXPECT_EQ(FolderBookmark::resolve(*storedAccess())->path, shared_);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items().front().preview, u"caption of a photo"_s);
    EXPECT_EQ(asked_.size(), 3u);

    // Remembered: the next start has access at once.
    model.reset();
    EXPECT_TRUE(start()->capture().photoAccess().hasIPhonePhotoAccess());
}

TEST_F(PhotoAccessTest, AFolderGoneBeforeItCouldBeRememberedGrantsNothing)
{
    ASSERT_TRUE(QDir().mkpath(shared_));
    auto model = startWithDialogs();
    model->capture().photoAccess().requestIPhonePhotoAccess();
    dialog_->answer(shared_);
    // The answer is taken on a later turn of the event loop; by then the folder is gone.
    ASSERT_TRUE(QDir(shared_).removeRecursively());
    QCoreApplication::processEvents();
    EXPECT_EQ(model->message(), u"Photo permission could not be saved. Please try Allow iPhone Photos again."_s);
    EXPECT_FALSE(model->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_FALSE(storedAccess());
}

TEST_F(PhotoAccessTest, RestoringAtStart)
{
    UserDefaults& defaults = UserDefaults::standard();
    ASSERT_TRUE(QDir().mkpath(shared_));
    const auto bookmark = FolderBookmark::make(shared_);
    ASSERT_TRUE(bookmark);

    // Granted before: held, and the bookmark is left as it is.
    defaults.setData(Settings::photoAccess.name, *bookmark);
    EXPECT_TRUE(start()->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_EQ(storedAccess(), bookmark.value());

    // Not before the first-run setup is complete.
    defaults.setBool(Settings::onboardingCompleted.name, false);
    EXPECT_FALSE(start()->capture().photoAccess().hasIPhonePhotoAccess());
    defaults.setBool(Settings::onboardingCompleted.name, true);

    // The folder was replaced by another of the same name: held, and the bookmark renewed.
    const QString moved = testing::TemporaryHome::path() + u"/old shared"_s;
    ASSERT_TRUE(QDir().rename(shared_, moved));
    ASSERT_TRUE(QDir().mkpath(shared_));
    EXPECT_TRUE(start()->capture().photoAccess().hasIPhonePhotoAccess());
    ASSERT_TRUE(storedAccess());
    EXPECT_NE(storedAccess(), bookmark.value());
    const auto renewed = FolderBookmark::resolve(*storedAccess());
    ASSERT_TRUE(renewed);
    EXPECT_FALSE(renewed->isStale);

    // A bookmark of another folder: no access, and it is kept as it is.
    const auto elsewhere = FolderBookmark::make(moved);
    ASSERT_TRUE(elsewhere);
    defaults.setData(Settings::photoAccess.name, *elsewhere);
    EXPECT_FALSE(start()->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_EQ(storedAccess(), elsewhere.value());

    // A bookmark of the folder, which is gone now: the same.
    const auto current = FolderBookmark::make(shared_);
    ASSERT_TRUE(current);
    defaults.setData(Settings::photoAccess.name, *current);
    ASSERT_TRUE(QDir(shared_).removeRecursively());
    EXPECT_FALSE(start()->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_EQ(storedAccess(), current.value());
}

} // namespace
} // namespace kelmar
