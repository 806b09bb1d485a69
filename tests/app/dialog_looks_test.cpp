// The windows of their own the history opens (Edit Copy, the Clear All confirmation, the
// folder chooser) are dressed in the stored look and the interface language's direction,
// as the history window itself; and the tray panel's backdrop chooser says, under its
// keyboard symbol, where the other appearance settings are. With KELMAR_DIALOG_SNAPSHOTS
// set to a folder, the pictures are saved there.
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "appearance/clipboard_contrast.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_file_folder_dialog.h"

#include "support/dominant_color.h"
#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <ostream>

namespace kelmar {
namespace {

// One parameter of the suite: name labels failures and file names, and the other three are stored
// into settings before anything is built.
struct DialogLook {
    const char* name;
    const char* mode;
    const char* curated;
    const char* language;
};

// Failures name the look, not its bytes.
void PrintTo(const DialogLook& look, std::ostream* out)
{
    *out << look.name;
}


// Only the curated look names a curated theme; the Arabic look is dark, so right-to-left is
// checked on a dark ground.
const DialogLook dialogLooks[] = {{"native-light", "Native Light", "", "en"},
                                  {"native-dark", "Native Dark", "", "en"},
                                  {"curated", "Curated", "Linear Midnight", "en"},
                                  {"arabic", "Native Dark", "", "ar"}};

// Each test gets a fresh model and freshly stored settings for its look.
class DialogLooks : public ::testing::TestWithParam<DialogLook> {
protected:
    void SetUp() override
    {
        // Translations are installed before any widget is built.
        ClipboardL10n::install();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setBool(QLatin1String(Settings::copySound.name), false);
        defaults.setBool(QStringLiteral("clipboard.onboarding.completed"), true);
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromLatin1(GetParam().mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromLatin1(GetParam().curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromLatin1(GetParam().language));
        // Made after the settings are stored. The single text item gives Edit Copy an item to open
        // and Clear All something to clear.
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
        model_->add(ClipboardKind::text, QStringLiteral("alpha one"), QByteArray("alpha one"), QStringLiteral("txt"));
        // With the variable empty, expectDressedLike saves nothing.
        folder_ = qEnvironmentVariable("KELMAR_DIALOG_SNAPSHOTS");
        if (!folder_.isEmpty())
            QDir().mkpath(folder_);
    }
    // Puts the theme mode and language back to Native System and English so later tests do not
    // start in this look.
    void TearDown() override
    {
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    }

    // The dialog shows the ground of the window it opens from (dark in a dark look, light
    // in a light one) and its direction.
    void expectDressedLike(QWidget& dialog, const QColor& ground, const QString& name)
    {
        // Waits for the dialog to finish settling before grabbing it, so the grab does not catch
        // it mid-appearance.
        ASSERT_TRUE(testing::waitUntilSettled(dialog)) << name.toStdString();
        const QImage shot = dialog.grab().toImage();
        const QColor shown = testing::dominantColor(shot, shot.rect());
        // A luminance under 0.5 counts as dark. A dark window with a light dialog, or the reverse,
        // fails the next check.
        const bool darkLook = ClipboardContrast::luminance(ground) < 0.5;
        EXPECT_EQ(ClipboardContrast::luminance(shown) < 0.5, darkLook)
            << GetParam().name << ", " << name.toStdString() << ": the dialog shows " << shown.name().toStdString()
            << ", the window " << ground.name().toStdString();
        // The text colour comes from the dialog's palette and is measured against the ground
        // actually drawn, not the palette's own window colour.
        const QColor text = dialog.palette().color(QPalette::WindowText);
        EXPECT_GE(ClipboardContrast::ratio(text, shown), ClipboardContrast::forText) << GetParam().name << ", " << name.toStdString();
        // Only the language code "ar" expects right-to-left; every other code expects
        // left-to-right.
        EXPECT_EQ(dialog.layoutDirection(), QString::fromLatin1(GetParam().language) == QLatin1String("ar")
                                                ? Qt::RightToLeft
                                                : Qt::LeftToRight)
            << GetParam().name << ", " << name.toStdString();
        // For example, the Clear All dialog in the curated look is saved as clear-all-curated.png.
        if (!folder_.isEmpty())
            shot.save(QDir(folder_).filePath(QStringLiteral("%1-%2.png").arg(name, QString::fromLatin1(GetParam().name))));
    }

    std::unique_ptr<ClipboardModel> model_;
    QString folder_;
};

TEST_P(DialogLooks, TheDialogsOfTheHistoryTakeTheLookAndTheDirection)
{
    // The window builds its content through this factory, so the model must outlive the window.
    ClipboardMainWindow window([this] { return new ClipboardMainContentView(*model_, nullptr); });
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(testing::waitUntilSettled(window));
    // The cast relies on the central widget being the one the factory above returned.
    ClipboardView* history = static_cast<ClipboardMainContentView*>(window.centralWidget())->historyView();
    ASSERT_NE(history, nullptr);
    // The ground is taken from the history view itself, which is the reference every dialog is
    // compared with.
    const QImage windowShot = history->grab().toImage();
    const QColor ground = testing::dominantColor(windowShot, windowShot.rect());

    ClipboardEditCopyDialog* edit = ClipboardEditCopyDialog::openFor(*model_, model_->items().front(), history);
    expectDressedLike(*edit, ground, QStringLiteral("edit-copy"));
    edit->reject();

    // confirmClear shows the message box, and clearConfirmation then hands back a pointer to it.
    history->confirmClear();
    QMessageBox* clear = history->clearConfirmation();
    ASSERT_NE(clear, nullptr);
    expectDressedLike(*clear, ground, QStringLiteral("clear-all"));
    clear->reject();

    ClipboardFolderDialogOptions options;
    options.title = QStringLiteral("Choose Folder");
    options.message = QStringLiteral("Choose the folder where your screenshots are saved.");
    ClipboardFileFolderDialog chooser(options);
    chooser.open();
    QFileDialog* folderDialog = nullptr;
    // The chooser's QFileDialog is looked up among the top-level widgets and accepted only once it
    // is visible, for up to 5 seconds.
    ASSERT_TRUE(testing::waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if ((folderDialog = qobject_cast<QFileDialog*>(top)) && folderDialog->isVisible())
                return true;
        return false;
    }, 5000));
    expectDressedLike(*folderDialog, ground, QStringLiteral("folder"));
    folderDialog->reject();
}

TEST_P(DialogLooks, TheTrayBackdropChooserShowsItsNoteWithTheKeyboardSymbol)
{
    // Only the fields the panel needs here are filled; showDetail does nothing.
    ClipboardMenuHistoryViewContract contract;
    contract.model = model_.get();
    contract.historyHeight = 365;
    contract.popoverHeight = 500;
    contract.showDetail = [](const ClipboardRecord&) {};
    ClipboardMenuHistoryView panel(contract);
    panel.show();
    // Switches the panel to its backdrop chooser, where the note and its symbol live.
    panel.setShowingBackgroundSettings(true);
    ASSERT_TRUE(testing::waitUntilSettled(panel));
    auto* symbol = panel.findChild<QLabel*>(QStringLiteral("historyBackgroundNoteSymbol"));
    ASSERT_NE(symbol, nullptr) << "the note has no keyboard symbol";
    EXPECT_TRUE(symbol->isVisibleTo(&panel));
    EXPECT_FALSE(symbol->pixmap().isNull());
    auto* note = panel.findChild<QWidget*>(QStringLiteral("historyBackgroundNote"));
    ASSERT_NE(note, nullptr);
    QLabel* text = nullptr;
    // Of the note's labels, the last one with non-empty text is taken as the words; the symbol's
    // label holds only a pixmap.
    for (QLabel* label : note->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            text = label;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), ClipboardL10n::string("Open Full History for all appearance settings"));
    // The symbol before the words, in the reading direction, and as tall as them.
    const bool rightToLeft = panel.layoutDirection() == Qt::RightToLeft;
    // In left-to-right the symbol's centre lies left of the text's centre, and in right-to-left it
    // lies right of it.
    EXPECT_EQ(symbol->geometry().center().x() < text->geometry().center().x(), !rightToLeft);
    // It is drawn: the symbol's pixels differ from the panel around it.
    const QImage shot = panel.grab().toImage();
    // The symbol's rectangle in the panel's coordinates, matching the panel grab.
    const QRect place(symbol->mapTo(&panel, QPoint(0, 0)), symbol->size());
    // The surrounding colour is the dominant one in the symbol's rectangle grown by 6 pixels on
    // each side.
    const QColor around = testing::dominantColor(shot, place.adjusted(-6, -6, 6, 6));
    // Starts at 1, the ratio of a colour with itself, so an invisible symbol stays at 1 and fails.
    double strongest = 1;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x)
            strongest = std::max(strongest, ClipboardContrast::ratio(shot.pixelColor(x, y), around));
    EXPECT_GE(strongest, ClipboardContrast::forSymbols) << GetParam().name;
    if (!folder_.isEmpty())
        shot.save(QDir(folder_).filePath(QStringLiteral("tray-backdrop-%1.png").arg(QString::fromLatin1(GetParam().name))));
}

// Test names drop the hyphens, so "native-light" becomes "nativelight"; googletest accepts only
// letters, digits and underscores in parameter names.
INSTANTIATE_TEST_SUITE_P(Looks, DialogLooks, ::testing::ValuesIn(dialogLooks),
                         [](const ::testing::TestParamInfo<DialogLook>& info) {
                             return QString::fromLatin1(info.param.name).remove(QLatin1Char('-')).toStdString();
                         });

} // namespace
} // namespace kelmar
