/*
 * Builds the edit dialog: a bold heading, a fixed-size, fixed-pitch editor preloaded with the
 * text, and Cancel and Save buttons wired to reject and accept. editedText reads the editor's
 * current plain text, so it reflects whatever the user typed.
 */
#include "app/clipboard_edit_copy_dialog.h"

#include "appearance/clipboard_l10n.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

ClipboardEditCopyDialog::ClipboardEditCopyDialog(const QString& text, QWidget* parent) : QDialog(parent)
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
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The editor's fixed 460 × 260 size, plus the 20 margins and the button row, decides the
    // dialog's size.
    editor_->setFixedSize(460, 260);
    editor_->setPlainText(text);
    column->addWidget(editor_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(ClipboardL10n::string(QStringLiteral("Cancel")), this);
    save_ = new QPushButton(ClipboardL10n::string(QStringLiteral("Save as New Copy")), this);
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // Both buttons end in QDialog::done, which this class overrides, so each way of closing passes
    // through it.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &QDialog::accept);
    // White space counts as content; only an editor without any character disables saving.
    const auto refresh = [this] { save_->setEnabled(!editor_->document()->isEmpty()); };
    connect(editor_, &QPlainTextEdit::textChanged, this, refresh);
    // Run once here so Save starts disabled when the dialog opens on an empty text, before any
    // textChanged arrives.
    refresh();
}

QString ClipboardEditCopyDialog::editedText() const
{
    return editor_->toPlainText();
}

} // namespace kelmar
