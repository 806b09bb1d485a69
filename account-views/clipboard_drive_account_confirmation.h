#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelmar {

class ClipboardDriveSummary;

// "Back up to <e-mail>?" with its two answers, shown while a finished Google sign-in waits
// for the user to confirm the account (the Drive box in Settings and the guide's Drive
// card). Hidden while no account waits; the answers run the summary's actions.
class ClipboardDriveAccountConfirmation final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardDriveAccountConfirmation(ClipboardDriveSummary& drive, QWidget* parent = nullptr);

    QLabel* question() const { return question_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* declineButton() const { return decline_; }

private:
    void refresh();

    QPointer<ClipboardDriveSummary> drive_;
    QLabel* question_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* decline_ = nullptr;
};

} // namespace kelmar
