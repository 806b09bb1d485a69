#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace kelmar {

// The small sheet in which a text item is edited; "Save as New Copy" (disabled while the
// text is empty) accepts it. Texts are in the interface language.
//
// An edit is only dropped by the user's own choice (Cancel, Escape, closing the dialog):
// a dialog that goes away otherwise (its panel closed under it) keeps the changed text,
// in memory only, and the next dialog opened on the same text offers it again.
class ClipboardEditCopyDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ClipboardEditCopyDialog(const QString& text, QWidget* parent = nullptr);
    ~ClipboardEditCopyDialog() override;

    // True while an edit dialog is shown: the tray panel stays open for it.
    static bool anyOpen();

    void done(int result) override;

    QString editedText() const;
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void keepUnsavedEdit();

    QString original_;
    bool answered_ = false;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace kelmar
