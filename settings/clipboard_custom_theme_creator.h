#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelmar {

class ClipboardHexField;

// The form in which the user builds a theme of their own: a name, a primary colour from
// which a harmonious dark palette can be generated, the four theme colours with a live
// preview, and "Add & Apply Theme", which appends the theme to the stored user themes and
// applies it. Only that button writes user defaults; the fields are view state.
class ClipboardCustomThemeCreator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumNameLength = 60;

    explicit ClipboardCustomThemeCreator(QWidget* parent = nullptr);

    // The name has at most 60 characters (as a reader counts them: an emoji or a letter
    // with its accents is one) and the four theme colours are valid.
    bool valid() const;
    // The trimmed name, or the default name for the primary colour and the stored themes.
    QString resolvedName() const;

    void generateHarmoniousColors();
    void addAndApply();

    QLineEdit* nameField() const { return name_; }
    ClipboardHexField* primaryField() const { return primary_; }
    ClipboardHexField* backgroundField() const { return background_; }
    ClipboardHexField* surfaceField() const { return surface_; }
    ClipboardHexField* accentField() const { return accent_; }
    ClipboardHexField* textField() const { return text_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* addButton() const { return add_; }
    QString message() const { return message_; }
    // The label that shows the message: beneath the button whose action wrote it, so a
    // message about the colours ("… below") stands above them.
    QLabel* shownMessageLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void setMessage(const QString& message, QLabel* shownIn);

    QLineEdit* name_ = nullptr;
    ClipboardHexField* primary_ = nullptr;
    ClipboardHexField* background_ = nullptr;
    ClipboardHexField* surface_ = nullptr;
    ClipboardHexField* accent_ = nullptr;
    ClipboardHexField* text_ = nullptr;
    QWidget* preview_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* paletteMessageLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QString message_;
};

} // namespace kelmar
