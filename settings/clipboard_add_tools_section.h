#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelmar {

class ClipboardToolsSummary;

// The "Add Tools" section of the Settings sheet: the vendor's three companion
// applications, each with a button that installs it as a separate application in
// ~/Applications, and a button that refreshes the official tools catalog. It has no
// state of its own: it starts the service's work and shows the texts the service
// publishes (the refresh failure and the last install outcome), localised.
class ClipboardAddToolsSection final : public QWidget {
    Q_OBJECT

public:
    // The offered applications, in order: bundle identifier and label.
    struct Offer final {
        const char* applicationID;
        QString label;
    };
    static const QList<Offer>& offers();

    explicit ClipboardAddToolsSection(ClipboardToolsSummary& tools, QWidget* parent = nullptr);

    QPushButton* refreshButton() const { return refresh_; }
    const QList<QPushButton*>& installButtons() const { return installs_; }
    QLabel* catalogErrorLabel() const { return catalogError_; }
    QLabel* installMessageLabel() const { return installMessage_; }

private:
    void showState();

    ClipboardToolsSummary& tools_;
    QPushButton* refresh_ = nullptr;
    QList<QPushButton*> installs_;
    QLabel* catalogError_ = nullptr;
    QLabel* installMessage_ = nullptr;
};

} // namespace kelmar
