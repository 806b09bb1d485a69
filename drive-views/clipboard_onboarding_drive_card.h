#pragma once

#include "platform/settings_registry.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelmar {

class ClipboardBusyIcon;
class ClipboardDriveAccountConfirmation;
class ClipboardDriveSummary;
class ClipboardModel;
class ClipboardSwitch;
class UserDefaults;

// The Google Drive card of the first-run guide's last page (its content; the guide draws
// the glass frame around it): the title row with the "Connected ✓" badge, two lines on
// what the backup is, the automatic-sync switch, and either the connected account with
// "Sync Now" or "Connect Google Drive" with the engine's status line. It keeps no state:
// it shows the Drive summary and runs its actions.
class ClipboardOnboardingDriveCard final : public QWidget {
    Q_OBJECT

public:

    // The history model is the one the syncs work on.
    ClipboardOnboardingDriveCard(ClipboardDriveSummary& drive, ClipboardModel& model, UserDefaults& defaults,
                                 QWidget* parent = nullptr);

    ClipboardSwitch* autoSyncSwitch() const { return autoSync_; }
    QWidget* badge() const { return badge_; }
    QLabel* accountLabel() const { return account_; }
    QPushButton* syncNowButton() const { return syncNow_; }
    QPushButton* connectButton() const { return connect_; }
    ClipboardBusyIcon* connectProgress() const { return connectProgress_; }
    QLabel* statusLine() const { return status_; }
    ClipboardDriveAccountConfirmation* accountConfirmation() const { return confirmation_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The greens follow the surface's palette.
    void recolor();

    QPointer<ClipboardDriveSummary> drive_;
    ClipboardModel& model_;
    UserDefaults& defaults_;
    QWidget* badge_ = nullptr;
    QLabel* driveSymbol_ = nullptr;
    QLabel* accountSymbol_ = nullptr;
    ClipboardSwitch* autoSync_ = nullptr;
    QWidget* connectedGroup_ = nullptr;
    QLabel* account_ = nullptr;
    QPushButton* syncNow_ = nullptr;
    QPushButton* connect_ = nullptr;
    ClipboardBusyIcon* connectProgress_ = nullptr;
    QLabel* status_ = nullptr;
    ClipboardDriveAccountConfirmation* confirmation_ = nullptr;
};

} // namespace kelmar
