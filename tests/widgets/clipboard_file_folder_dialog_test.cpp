/*
 * Each test opens the folder dialog wrapper, finds the visible Qt file dialog among the top-level
 * widgets and drives it directly. The first test checks the title, start folder, folder-only mode,
 * message label and Open button text. It then accepts and rejects the dialog, and checks the
 * optional folder that finished reports, or the value run() returns. A language fixture switches
 * Qt's translations to German and back while a chooser is open. The last test checks that
 * makeStandard has nothing to build until a factory is installed.
 */
#include "widgets/clipboard_file_folder_dialog.h"

#include "translations/clipboard_qt_translations.h"
#include "support/temporary_home.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Only a visible file dialog counts; returns nullptr when none is shown, and callers assert
// against that before using it.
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
    // Each emission's first argument is a std::optional<QString>: the chosen folder, or nullopt
    // when cancelled.
    QSignalSpy finished(&dialog, &ClipboardFolderDialog::finished);

    dialog.open();
    QFileDialog* shown = openFileDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), options.title);
    EXPECT_EQ(QDir(shown->directory()).absolutePath(), start);
    EXPECT_EQ(shown->fileMode(), QFileDialog::Directory);
    const auto* message = shown->findChild<QLabel*>(u"clipboard-folder-dialog-message"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), options.message);
    const auto* buttons = shown->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // The Open button carries the prompt from the options in place of Qt's own label.
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), u"Allow Photos"_s);
    if (qEnvironmentVariableIsSet("KELMAR_SAVE_DIALOG_PICTURE"))
        shown->grab().save(qEnvironmentVariable("KELMAR_SAVE_DIALOG_PICTURE"));

    shown->selectFile(start + u"/Inner"_s);
    QMetaObject::invokeMethod(shown, "accept");
    // One entry right after accept, with no event loop run: open() reports the answer as soon as
    // the dialog closes.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<std::optional<QString>>(), std::optional<QString>(start + u"/Inner"_s));

    // Cancelled: nothing chosen.
    dialog.open();
    ASSERT_NE(openFileDialog(), nullptr);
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
    // Still two: run() hands its answer back as the return value and does not emit finished.
    EXPECT_EQ(finished.size(), 2);
}

// Every test leaves Qt speaking English, as the other tests expect.
class ClipboardFileFolderDialogLanguageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown runs even after a failed assertion, so English and a left-to-right layout are
        // restored for the following tests.
        ClipboardQtTranslations::apply(u"en"_s);
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }
};

// The folder chooser the program opens is Qt's own dialog: in German it speaks German,
// and it follows a change of language while it is open.
TEST_F(ClipboardFileFolderDialogLanguageTest, TheFolderChooserSpeaksTheInterfaceLanguage)
{
    ASSERT_TRUE(ClipboardQtTranslations::apply(u"de"_s));
    ClipboardFolderDialogOptions options;
    options.title = u"Quelle für Bildschirmfotos"_s;
    options.startFolder = testing::TemporaryHome::path();
    ClipboardFileFolderDialog chooser(options);
    chooser.open();
    QFileDialog* shown = openFileDialog();
    ASSERT_NE(shown, nullptr);
    const auto* lookIn = shown->findChild<QLabel*>(u"lookInLabel"_s);
    const auto* buttons = shown->findChild<QDialogButtonBox*>();
    ASSERT_NE(lookIn, nullptr);
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(lookIn->text(), u"Suchen in:"_s);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), u"Abbrechen"_s);
    if (qEnvironmentVariableIsSet("KELMAR_RENDER_DIR"))
        shown->grab().save(qEnvironmentVariable("KELMAR_RENDER_DIR") + u"/folder-chooser-de.png"_s);

    // Switched back while the chooser is still open, to check that its labels follow the change.
    ClipboardQtTranslations::apply(u"en"_s);
    // Lets the language-change events reach the open dialog before its labels are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(lookIn->text(), u"Look in:"_s);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), u"Cancel"_s);
    shown->reject();
}

// The history asks through the factory the program installs; without one it has no
// dialog to show, and the program's own is Qt's.
TEST(ClipboardFolderDialogTest, TheStandardDialogIsTheOneTheProgramInstalls)
{
    ClipboardFolderDialogOptions options;
    options.startFolder = testing::TemporaryHome::path();
    // No factory is installed at this point, so makeStandard has nothing to build and returns
    // null.
    EXPECT_EQ(ClipboardFolderDialog::makeStandard(options), nullptr);
    ClipboardFolderDialog::setStandardFactory(&ClipboardFileFolderDialog::make);
    const std::unique_ptr<ClipboardFolderDialog> dialog = ClipboardFolderDialog::makeStandard(options);
    // Cleared again so later tests again start with no factory installed.
    ClipboardFolderDialog::setStandardFactory({});
    EXPECT_NE(dynamic_cast<ClipboardFileFolderDialog*>(dialog.get()), nullptr);
}

} // namespace
} // namespace kelmar
