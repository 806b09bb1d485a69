#pragma once

#include "platform/settings_registry.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace kelmar {

class ClipboardAccountService;
class ClipboardAccountStatusScope;
class ClipboardDriveSummary;
class ClipboardModel;
class ClipboardSwitch;
class ReelCloudAccount;

// The vendor account and Google Drive screen: the account box (the e-mail sign-in form
// with the browser and provider sign-ins, or the signed-in account's card with its
// actions) above the Drive box (what the backup is, the automatic-sync switch, connect
// or sync, and the Drive backup options in a group that opens on demand). Each time it comes on screen it restores the account (restore only) and
// refreshes the Google identity. Every text that comes from a server or the user is
// shown as plain text.
class ClipboardKelmarAccountSettings final : public QWidget {
    Q_OBJECT

public:
    // Where the Google help article on Drive storage lives (a setting).
    static constexpr const char* builtInGoogleHelpOrigin = Settings::googleHelpOrigin.fallback;

    ClipboardKelmarAccountSettings(ClipboardModel& model, QWidget* parent = nullptr);
    ClipboardKelmarAccountSettings(ClipboardModel& model, ClipboardAccountService& service, ClipboardDriveSummary& drive,
                                   QWidget* parent = nullptr);
    ~ClipboardKelmarAccountSettings() override;

    // The status line's English text: the browser message when there is one, else the
    // engine's message with its sign-in and sign-out texts put in this screen's words.
    // The screen passes the texts written since it was last shown anew.
    static QString status(const QString& browserMessage, const QString& engineMessage);
    QLabel* statusLabel() const { return status_; }

    // The e-mail sign-in: refused while the engine is busy or the password is empty;
    // takes the password out of the field and hands both to the engine.
    void signIn();
    // Shows the login devices sheet over the window.
    void showDevices();

    QLineEdit* emailField() const { return email_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* signInButton() const { return signIn_; }
    QWidget* devicesSheet() const { return devicesDialog_; }
    // The e-mail form (signed out) and the account card (signed in); one of them shows.
    QWidget* signInForm() const { return signInForm_; }
    QWidget* accountCard() const { return accountCard_; }
    // The card's notice that the sign-in lasts for this session only.
    QWidget* sessionOnlyRow() const { return sessionOnly_; }
    // Opens or closes the "Google Drive backup options" group.
    void setShowBackupOptions(bool shown);
    bool showsBackupOptions() const { return showBackupOptions_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    QWidget* buildAccountBox();
    QWidget* buildSignInForm(QWidget* parent);
    QWidget* buildAccountCard(QWidget* parent);
    QWidget* buildDriveBox();
    QWidget* buildBackupOptions(QWidget* parent);
    void refreshAccount();
    void refreshDrive();
    void refreshLockout();
    void refreshStatus();
    void openVendorPage(const QString& path);
    // Opens origin + path (+ query) in the default browser, or says in the status line
    // why it cannot: the setting holds no usable address, or the browser did not open
    // (at once, or when its opener failed later).
    void openWebPage(const std::optional<QUrl>& origin, const QString& settingKey, const QString& path,
                     const QString& query);

    ClipboardModel& model_;
    QPointer<ClipboardAccountService> service_;
    QPointer<ReelCloudAccount> account_;
    QPointer<ClipboardDriveSummary> drive_;
    // The account's texts written since this screen was last shown anew.
    ClipboardAccountStatusScope* statusScope_ = nullptr;

    QWidget* signInForm_ = nullptr;
    QWidget* accountCard_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* emailLabel_ = nullptr;
    QWidget* sessionOnly_ = nullptr;
    QLabel* sessionOnlyText_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QToolButton* eye_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QPushButton* browserSignIn_ = nullptr;
    QList<QPushButton*> providers_;
    QProgressBar* busy_ = nullptr;
    QPushButton* cancelSignIn_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* lockout_ = nullptr;
    QTimer* lockoutTimer_ = nullptr;
    ClipboardSwitch* autoSync_ = nullptr;
    QWidget* driveConnectedRow_ = nullptr;
    QLabel* driveConnected_ = nullptr;
    QPushButton* syncNow_ = nullptr;
    QPushButton* connectDrive_ = nullptr;
    QLabel* driveStatus_ = nullptr;
    QToolButton* backupOptionsToggle_ = nullptr;
    QWidget* backupOptions_ = nullptr;
    QPointer<QWidget> devicesDialog_;
    bool showPassword_ = false;
    bool showBackupOptions_ = false;
};

} // namespace kelmar
