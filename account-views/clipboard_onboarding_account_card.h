#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kelmar {

class ClipboardAccountModeSwitch;
class ClipboardAccountService;
class ClipboardAccountStatusScope;
class ReelCloudAccount;
struct OnboardingStyle;

// The account card on the first-run guide's last page: sign in with e-mail and password,
// create a free account inside the application, or sign in through the browser with a
// provider; once signed in it shows who it is and offers Sign Out. It holds no account
// logic: every action is one call into the account service or its engine, and every
// outcome is shown from their published state. Coloured from the guide's curated theme.
class ClipboardOnboardingAccountCard final : public QWidget {
    Q_OBJECT

public:
    // What the form holds; it outlives the card, because the guide rebuilds its page
    // when the language or the theme changes.
    struct FormState final {
        QString email;
        QString name;
        QString password;
        QString confirmation;
        bool isCreatingAccount = false;
        // The account's texts written since the card was last shown anew (made by the card).
        std::shared_ptr<ClipboardAccountStatusScope> status;
    };

    // `shownAnew` false when the guide only rebuilds its page (a new language or theme):
    // the card then keeps showing what it said.
    ClipboardOnboardingAccountCard(ClipboardAccountService& service, std::shared_ptr<FormState> state,
                                   QWidget* parent = nullptr, bool shownAnew = true);
    ~ClipboardOnboardingAccountCard() override;

    // Starts an e-mail sign-in, or says what is missing.
    void submitAccountSignIn();
    // Hands the four inputs to the account service's in-app registration.
    void submitAccountCreation();
    void setCreatingAccount(bool creating);
    // The Sign In / Create Account switch.
    ClipboardAccountModeSwitch* modeSwitch() const { return modes_; }

    const FormState& state() const { return *state_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmationField() const { return confirmation_; }
    QPushButton* submitButton() const { return submit_; }
    // The submit button's title as shown ("Sign In", "Creating Account…", …).
    QString submitTitle() const;
    QLabel* statusLabel() const { return statusText_; }
    QWidget* signedInSummary() const { return summary_; }
    // The note in the summary that the session is kept for this run only.
    QLabel* sessionOnlyLabel() const { return sessionOnlyText_; }
    QWidget* form() const { return form_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildSummary();
    QWidget* buildForm();
    QPushButton* authModeButton(const QString& title, bool creating, QWidget* parent);
    QPushButton* providerButton(int provider, QWidget* parent);
    void refresh();
    void styleModeButtons();

    QPointer<ClipboardAccountService> service_;
    QPointer<ReelCloudAccount> account_;
    std::shared_ptr<FormState> state_;
    std::unique_ptr<OnboardingStyle> style_;

    QWidget* badge_ = nullptr;
    QWidget* summary_ = nullptr;
    QLabel* userName_ = nullptr;
    QLabel* userEmail_ = nullptr;
    QWidget* sessionOnly_ = nullptr;
    QLabel* sessionOnlyText_ = nullptr;
    QWidget* form_ = nullptr;
    ClipboardAccountModeSwitch* modes_ = nullptr;
    QPushButton* signInMode_ = nullptr;
    QPushButton* createMode_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* submit_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QList<QPushButton*> providers_;
    QPushButton* cancel_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QString shownStatus_;
    bool shownBefore_ = false;
};

} // namespace kelmar
