#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kelmar {

// The one editor of a colour value: a title, a hex text field and a colour well side by
// side, with a red hint while the typed text is not a colour. The field edits a hex text
// (`hex`) that its owner keeps: typing a valid colour writes it normalised; an invalid
// draft is written as it stands only when invalid drafts are allowed. A change of the
// value from outside rewrites the field only when it is a different colour, so the user's
// own spelling of the same colour is kept. The well opens the shared colour chooser.
class ClipboardHexField final : public QWidget {
    Q_OBJECT

public:
    // The title is shown as it is given (not translated).
    ClipboardHexField(const QString& title, const QString& hex, bool allowsInvalidDraft, QWidget* parent = nullptr);

    QString hex() const { return hex_; }
    QString draft() const;
    // A change of the value from outside (another control, a generated palette, a reset).
    void setHex(const QString& hex);

    QLineEdit* textField() const { return field_; }
    QToolButton* colorWell() const { return well_; }
    QLabel* hint() const { return hint_; }

    // Typing a text (as the user does, one edit).
    void typeDraft(const QString& text);
    // Return in the text field.
    void submit();
    // A colour picked in the well.
    void pickColor(const QColor& color);

Q_SIGNALS:
    // The value was changed by this field (typing, Return or the well).
    void hexEdited(const QString& hex);

private:
    void draftChanged(const QString& text);
    void writeHex(const QString& hex);
    void refreshHint();
    void openColorPanel();

    QString hex_;
    bool allowsInvalidDraft_ = false;
    QLabel* title_ = nullptr;
    QLineEdit* field_ = nullptr;
    QToolButton* well_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace kelmar
