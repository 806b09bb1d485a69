#pragma once

#include <QDialog>
#include <QUuid>

#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace kelmar {

class ClipboardModel;
struct ClipboardRecord;

// The small sheet in which a text item is edited; "Save as New Copy" (disabled while the
// text is empty) accepts it. Texts are in the interface language.
//
// An edit is only dropped by the user's own choice (Cancel, Escape, closing the dialog):
// a dialog that goes away otherwise (its panel closed under it) keeps the changed text,
// in memory only, and the next dialog opened on the same item (on the same text, for a
// text not taken from the history) offers it again, until the item leaves the history
// (deleted, expired or cleared).
class ClipboardEditCopyDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ClipboardEditCopyDialog(const QString& text, QWidget* parent = nullptr);
    // A dialog on the history item `itemID`, whose kept edit goes with the item.
    ClipboardEditCopyDialog(const QString& text, const QUuid& itemID, QWidget* parent);
    ~ClipboardEditCopyDialog() override;

    // Opens the dialog on a text item for the view that asked (the tray panel's list, the
    // history window's), over that view's window and modal to it, in the stored theme and
    // the interface language's direction; "Save as New Copy" adds the edited text to the
    // history. The dialog goes with the view. The text is read as a copy back reads it:
    // when the item's content cannot be read nothing opens, the result is null and the
    // store's status says why (for the view to show where the user asked).
    static ClipboardEditCopyDialog* openFor(ClipboardModel& model, const ClipboardRecord& record, QWidget* requester);

    // Forgets the kept edits of items no longer among `items`; called on every change
    // of the history.
    static void dropUnsavedEditsOfItemsMissingFrom(const std::vector<ClipboardRecord>& items);

    void done(int result) override;

    QString editedText() const;
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void keepUnsavedEdit();

    QString original_;
    QUuid itemID_;
    bool answered_ = false;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace kelmar
