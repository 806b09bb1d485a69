#include "widgets/clipboard_file_folder_dialog.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "widgets/clipboard_dialog_presentation.h"
#include "translations/clipboard_language.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <tuple>

namespace kelmar {
namespace {

// The window of the control the dialog was asked from, if any.
QWidget* owningWindow(QObject* requester)
{
    auto* control = qobject_cast<QWidget*>(requester);
    return control ? control->window() : nullptr;
}

} // namespace

ClipboardFileFolderDialog::ClipboardFileFolderDialog(const ClipboardFolderDialogOptions& options, QObject* parent)
    : ClipboardFolderDialog(parent), dialog_(new QFileDialog(owningWindow(options.requester)))
{
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog_->setWindowTitle(options.title);
    dialog_->setFileMode(QFileDialog::Directory);
    dialog_->setOption(QFileDialog::ShowDirsOnly, true);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (options.showsHiddenFiles)
        filters |= QDir::Hidden;
    dialog_->setFilter(filters);
    dialog_->setDirectory(options.startFolder);
    if (options.prompt)
        dialog_->setLabelText(QFileDialog::Accept, *options.prompt);
    if (!options.message.isEmpty()) {
        // Qt's dialog lays itself out on a grid; the explanation goes in a row above it.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog_->layout())) {
            auto* label = new QLabel(options.message);
            label->setWordWrap(true);
            label->setObjectName(QStringLiteral("clipboard-folder-dialog-message"));
            QList<std::tuple<QLayoutItem*, int, int, int, int>> items;
            while (grid->count() > 0) {
                int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                grid->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
                items.append(std::make_tuple(grid->takeAt(0), row, column, rowSpan, columnSpan));
            }
            grid->addWidget(label, 0, 0, 1, grid->columnCount());
            for (const auto& [item, row, column, rowSpan, columnSpan] : items)
                grid->addItem(item, row + 1, column, rowSpan, columnSpan);
        }
    }
    // A window of its own, dressed like the program's other windows: in the stored look and
    // the interface language's direction, not the desktop's.
    dialog_->setLayoutDirection(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()));
    new ClipboardAppearanceModifier(dialog_);
    // Opened from a tray panel, above it and with the keyboard, as every dialog of the panels.
    ClipboardDialogPresentation::aboveItsWindowWithTheKeyboard(dialog_);
    connect(dialog_, &QDialog::finished, this, [this](int) { Q_EMIT finished(chosenFolder()); });
    // Gone with the window it belonged to: no folder was chosen.
    connect(dialog_, &QObject::destroyed, this, [this] { Q_EMIT finished(std::nullopt); });
}

ClipboardFileFolderDialog::~ClipboardFileFolderDialog()
{
    if (dialog_) {
        dialog_->disconnect(this);
        delete dialog_.data();
    }
}

std::unique_ptr<ClipboardFolderDialog> ClipboardFileFolderDialog::make(const ClipboardFolderDialogOptions& options)
{
    return std::make_unique<ClipboardFileFolderDialog>(options);
}

void ClipboardFileFolderDialog::open()
{
    if (!dialog_)
        return;
    dialog_->open();
    bringToFront();
}

void ClipboardFileFolderDialog::bringToFront()
{
    if (!dialog_)
        return;
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

std::optional<QString> ClipboardFileFolderDialog::run()
{
    // finished() is not reported for a dialog that was run and waited for.
    const QSignalBlocker quiet(this);
    if (!dialog_ || dialog_->exec() != QDialog::Accepted)
        return std::nullopt;
    return chosenFolder();
}

std::optional<QString> ClipboardFileFolderDialog::chosenFolder() const
{
    if (!dialog_ || dialog_->result() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog_->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace kelmar

#include "moc_clipboard_file_folder_dialog.cpp"
