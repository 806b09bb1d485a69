/*
 * Tests a folder-picking dialog wrapper by finding the Qt file dialog it shows among the top-level
 * widgets. The test checks the title, start folder, folder-only mode, message label and Open
 * button text. It then accepts and cancels the dialog to check what the finished signal carries,
 * and finally checks that run() returns the choice without emitting finished.
 */
#include "history/clipboard_folder_dialog.h"
#include "support/temporary_home.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Returns the first visible QFileDialog, or null if none is shown. Callers use it right after
// open(), so the dialog must already be visible by then.
QFileDialog* openFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(ClipboardFolderDialogTest, ShowsTheExplanationAndReportsTheChosenFolder)
{
    const QString start = testing::TemporaryHome::path() + u"/Start"_s;
    ASSERT_TRUE(QDir().mkpath(start + u"/Inner"_s));
    ClipboardFolderDialogOptions options;
    options.title = u"Screenshot Capture Source"_s;
    options.message = u"Choose the folder where your screenshots are saved."_s;
    options.prompt = u"Allow Photos"_s;
    options.startFolder = start;
    ClipboardFileFolderDialog dialog(options);
    QSignalSpy finished(&dialog, &ClipboardFolderDialog::finished);

    dialog.open();
    QFileDialog* shown = openFileDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), options.title);
    // absolutePath() normalises directory() so it can be compared with the plain start string.
    EXPECT_EQ(QDir(shown->directory()).absolutePath(), start);
    EXPECT_EQ(shown->fileMode(), QFileDialog::Directory);
    const auto* message = shown->findChild<QLabel*>(u"clipboard-folder-dialog-message"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), options.message);
    const auto* buttons = shown->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), u"Allow Photos"_s);
    // Setting this variable saves a picture of the dialog to the path it holds.
    if (qEnvironmentVariableIsSet("KELMAR_SAVE_DIALOG_PICTURE"))
        shown->grab().save(qEnvironmentVariable("KELMAR_SAVE_DIALOG_PICTURE"));

    shown->selectFile(start + u"/Inner"_s);
    QMetaObject::invokeMethod(shown, "accept");
    // A count of 1 right after accept means finished is emitted synchronously.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<std::optional<QString>>(), std::optional<QString>(start + u"/Inner"_s));

    // Cancelled: nothing chosen.
    dialog.open();
    ASSERT_NE(openFileDialog(), nullptr);
    // Cancelling makes finished report an empty optional instead of a path.
    openFileDialog()->reject();
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished.at(1).at(0).value<std::optional<QString>>(), std::nullopt);

    // Run and waited for: the answer is returned, not reported.
    QTimer::singleShot(0, [&] {
        QFileDialog* running = openFileDialog();
        ASSERT_NE(running, nullptr);
        running->selectFile(start);
        QMetaObject::invokeMethod(running, "accept");
    });
    EXPECT_EQ(dialog.run(), std::optional<QString>(start));
    // The count stays at 2 because run() does not emit finished.
    EXPECT_EQ(finished.size(), 2);
}

} // namespace
} // namespace kelmar
