#include "history-views/clipboard_edit_copy_dialog.h"

#include "appearance/clipboard_emoji.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "history/clipboard_model.h"
#include "history/clipboard_record.h"
#include "widgets/clipboard_dialog_presentation.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar {
namespace {

// An edit whose dialog went away without an answer, and the item it was opened on
// (none for a text not taken from the history).
struct UnsavedEdit final {
    QUuid itemID;
    QString edited;
};

// The unsaved edits, by the item they were opened on (the text they started from when
// none): two items with the same text each keep their own edit.
QHash<QString, UnsavedEdit>& unsavedEdits()
{
    static QHash<QString, UnsavedEdit> edits;
    return edits;
}

QString unsavedEditKey(const QUuid& itemID, const QString& text)
{
    return itemID.isNull() ? QStringLiteral("text:") + text : QStringLiteral("item:") + itemID.toString();
}

} // namespace

ClipboardEditCopyDialog::ClipboardEditCopyDialog(const QString& text, QWidget* parent)
    : ClipboardEditCopyDialog(text, QUuid(), parent)
{
}

ClipboardEditCopyDialog::ClipboardEditCopyDialog(const QString& text, const QUuid& itemID, QWidget* parent)
    : QDialog(parent), original_(text), itemID_(itemID)
{
    setWindowTitle(ClipboardL10n::string(QStringLiteral("Edit Copy")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* heading = new QLabel(ClipboardL10n::string(QStringLiteral("Edit Copy")), this);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    column->addWidget(heading);

    editor_ = new QPlainTextEdit(this);
    ClipboardEmoji::keepEmojiInColour(*editor_->document());
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setFixedSize(460, 260);
    const auto unsaved = unsavedEdits().constFind(unsavedEditKey(itemID_, text));
    if (unsaved != unsavedEdits().cend()) {
        editor_->setPlainText(unsaved->edited);
        unsavedEdits().erase(unsaved);
    } else {
        editor_->setPlainText(text);
    }
    column->addWidget(editor_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(ClipboardL10n::string(QStringLiteral("Cancel")), this);
    save_ = new QPushButton(ClipboardL10n::string(QStringLiteral("Save as New Copy")), this);
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &QDialog::accept);
    // White space counts as content; only an editor without any character disables saving.
    const auto refresh = [this] { save_->setEnabled(!editor_->document()->isEmpty()); };
    connect(editor_, &QPlainTextEdit::textChanged, this, refresh);
    refresh();
}

ClipboardEditCopyDialog::~ClipboardEditCopyDialog()
{
    keepUnsavedEdit();
}

ClipboardEditCopyDialog* ClipboardEditCopyDialog::openFor(ClipboardModel& model, const ClipboardRecord& record,
                                                          QWidget* requester)
{
    // Read as a copy back reads it: an item whose content cannot be read is not edited
    // from its preview (saved, that would pass for the whole text).
    const std::optional<QString> text = model.copyBackText(record);
    if (!text)
        return nullptr;
    auto* dialog = new ClipboardEditCopyDialog(*text, record.id, requester);
    dialog->setObjectName(QStringLiteral("clipboard-edit-copy"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own takes neither the theme nor the direction of the view it opens
    // from: it is dressed like the other windows.
    dialog->setLayoutDirection(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()));
    new ClipboardAppearanceModifier(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    // Opened from a tray panel, it opens above both panels, with the keyboard.
    ClipboardDialogPresentation::aboveItsWindowWithTheKeyboard(dialog);
    QObject::connect(dialog, &QDialog::accepted, &model, [&model, dialog] { model.saveEditedText(dialog->editedText()); });
    dialog->open();
    return dialog;
}

void ClipboardEditCopyDialog::dropUnsavedEditsOfItemsMissingFrom(const std::vector<ClipboardRecord>& items)
{
    // Nearly always empty: the history is only looked through when an edit is kept.
    QHash<QString, UnsavedEdit>& edits = unsavedEdits();
    for (auto edit = edits.begin(); edit != edits.end();) {
        const QUuid& itemID = edit->itemID;
        const bool itemRemains = itemID.isNull() || std::any_of(items.begin(), items.end(), [&](const ClipboardRecord& item) {
                                     return item.id == itemID;
                                 });
        edit = itemRemains ? std::next(edit) : edits.erase(edit);
    }
}

void ClipboardEditCopyDialog::done(int result)
{
    // Save, Cancel, Escape and the close button all end here: the user answered.
    answered_ = true;
    QDialog::done(result);
}

void ClipboardEditCopyDialog::keepUnsavedEdit()
{
    if (answered_ || !editor_)
        return;
    const QString edited = editor_->toPlainText();
    if (edited != original_)
        unsavedEdits().insert(unsavedEditKey(itemID_, original_), UnsavedEdit{itemID_, edited});
}

QString ClipboardEditCopyDialog::editedText() const
{
    return editor_->toPlainText();
}

} // namespace kelmar

#include "moc_clipboard_edit_copy_dialog.cpp"
