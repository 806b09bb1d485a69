#pragma once

#include "account/clipboard_account_registration.h"
#include "account/clipboard_identity_api.h"
#include "account/reel_cloud_account.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>


namespace kelmar {

class UserDefaults;
class Keychain;

// The application's one owner of the vendor account: builds the account engine with
// the account folder, the sealed session store, the identity file and the REST client;
// runs the browser hand-off (sign-in page rewritten for this application and opened in
// the default browser) and takes the callback URL the application shell forwards.
// Created on first use on the GUI thread and kept until the process ends.
class ClipboardAccountService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString browserMessage READ browserMessage WRITE setBrowserMessage NOTIFY browserMessageChanged)
    Q_PROPERTY(bool isBrowserAuthActive READ isBrowserAuthActive WRITE setBrowserAuthActive NOTIFY browserAuthActiveChanged)
    Q_PROPERTY(bool isAccountCreationActive READ isAccountCreationActive NOTIFY accountCreationActiveChanged)

public:
    static constexpr const char* callbackScheme = "kelmar-clipboard";
    static constexpr const char* callbackHost = "auth-callback";

    // Opens a page in the default browser; runs `failed` when it does not open, at once or
    // later on this thread (an opener that ends in an error after it started).
    using BrowserOpener = std::function<void(const QUrl&, std::function<void()> failed)>;

    struct Dependencies {
        QString directory;                   // the account data folder
        std::shared_ptr<Keychain> keychain;  // keeps the session key
        UserDefaults* defaults = nullptr;    // settings and lockout dates
        BrowserOpener openInBrowser;
        // The machine identity sessions are bound to; /etc/machine-id when empty.
        std::function<Expected<QString, ReelCloudError>()> deviceID;
        // How long the account's requests and an in-app registration's may take.
        ReelCloudHTTPClient::TimeOuts accountTimeOuts;
        ClipboardAccountRegistration::TimeOuts registrationTimeOuts;
    };

    // What the application's own service is built from: the account folder, the shared
    // keychain, the standard settings, the desktop browser and the product's time-outs.
    static Dependencies applicationDependencies();
    static ClipboardAccountService& shared();

    explicit ClipboardAccountService(Dependencies dependencies, QObject* parent = nullptr);
    ~ClipboardAccountService() override;

    ReelCloudAccount& account() { return *account_; }
    ClipboardIdentityAPI& identityAPI() { return *identityAPI_; }

    // Starts the browser sign-in hand-off (with a provider, or the plain sign-in page).
    void browserSignIn(std::optional<ReelCloudProvider> provider);
    // Starts the browser registration hand-off.
    void createAccount();
    // Creates a free account inside the application (ClipboardAccountRegistration):
    // checks the inputs, then runs the registration with isAccountCreationActive set.
    // Every outcome is told in browserMessage; it never signs the user in. A call while
    // one runs returns at once and changes nothing. The outcome also says whether the
    // run ended for want of the network, so a form can keep what was typed.
    QCoro::Task<ClipboardAccountRegistration::Outcome> createAccount(QString name, QString email, QString password,
                                                                      QString confirmation);
    // Takes a browser sign-in callback as it was opened (the raw text: its scheme and
    // host are compared exactly as written). Other scheme or host: ignored.
    QCoro::Task<void> receive(QString url);

    // Opens a web page in the default browser; `failed` runs if it does not open.
    void openInBrowser(const QUrl& url, std::function<void()> failed) const;

    // Whether a URL's text is a sign-in callback for this service (exact scheme and host).
    static bool isCallback(const QString& url);
    // Whether a callback answers the browser sign-in waiting now; any web page can open
    // a callback URL, and only this one may bring a window forward.
    bool isPendingCallback(const QString& url) const;

    QString browserMessage() const { return browserMessage_; }
    // Every write is announced, the same text again included: a failure repeated is news
    // to the screen the user is looking at.
    void setBrowserMessage(const QString& message);
    bool isBrowserAuthActive() const { return browserAuthActive_; }
    void setBrowserAuthActive(bool active);
    bool isAccountCreationActive() const { return accountCreationActive_; }

Q_SIGNALS:
    void browserMessageChanged();
    void browserAuthActiveChanged();
    void accountCreationActiveChanged();

private:
    void startBrowserSession(const QUrl& url);
    // The browser for the sign-in page of that session did not open: the sign-in stops
    // waiting and says so (not when another session has started since).
    void browserDidNotOpen(quint64 session);
    void setAccountCreationActive(bool active);
    QString vendorHost() const;

    Dependencies dependencies_;
    std::unique_ptr<ClipboardIdentityAPI> identityAPI_;
    ReelCloudAccount* account_ = nullptr;
    QString browserMessage_;
    bool browserAuthActive_ = false;
    quint64 browserSession_ = 0;
    bool accountCreationActive_ = false;
};

} // namespace kelmar
