#pragma once

#include <QString>

#include <optional>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelmar {

// The privacy policy and the terms and conditions, one at a time, with a two-way switch
// between them and a contact link underneath. The text is selectable plain text; a new
// view starts on the privacy policy.
class ClipboardLegalView final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardLegalView(QWidget* parent = nullptr);

    QString document() const { return document_; }
    void setDocument(const QString& title);

    QPushButton* privacyButton() const { return privacy_; }
    QPushButton* termsButton() const { return terms_; }
    QLabel* heading() const { return heading_; }
    QLabel* documentText() const { return text_; }
    QPushButton* contactLink() const { return contact_; }

    // The document as shown: translated, with the sentence that names the support
    // contact (the given e-mail address, the build's when none is given) filled in.
    static QString shownText(const QString& title);
    static QString shownText(const QString& title, const std::optional<QString>& supportEmail);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The heading is a name in Latin letters: it starts at the leading side however the
    // letters run.
    void alignHeading();

    QLabel* heading_ = nullptr;
    QString document_;
    QPushButton* privacy_ = nullptr;
    QPushButton* terms_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* contact_ = nullptr;
};

} // namespace kelmar
