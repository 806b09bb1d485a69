#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace kelmar {

// The small sheet in which a text item is edited; "Save as New Copy" (disabled while the
// text is empty) accepts it. Texts are in the interface language.
class ClipboardEditCopyDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ClipboardEditCopyDialog(const QString& text, QWidget* parent = nullptr);

    QString editedText() const;
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace kelmar
