#pragma once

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

    // Opens a page in the default browser; false when it could not.
    using BrowserOpener = std::function<bool(const QUrl&)>;

    struct Dependencies {
        QString directory;                   // the account data folder
        std::shared_ptr<Keychain> keychain;  // keeps the session key
        UserDefaults* defaults = nullptr;    // settings and lockout dates
        BrowserOpener openInBrowser;
        // The machine identity sessions are bound to; /etc/machine-id when empty.
        std::function<Expected<QString, ReelCloudError>()> deviceID;
    };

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
    // one runs returns at once and changes nothing.
    QCoro::Task<void> createAccount(QString name, QString email, QString password, QString confirmation);
    // Takes a browser sign-in callback as it was opened (the raw text: its scheme and
    // host are compared exactly as written). Other scheme or host: ignored.
    QCoro::Task<void> receive(QString url);

    // Opens a web page in the default browser; false when it could not.
    bool openInBrowser(const QUrl& url) const;
    // The browser for a sign-in page that was started did not open after all: the
    // sign-in stops waiting and says so.
    void browserDidNotOpen();

    // Whether a URL's text is a sign-in callback for this service (exact scheme and host).
    static bool isCallback(const QString& url);
    // Whether a callback answers the browser sign-in waiting now; any web page can open
    // a callback URL, and only this one may bring a window forward.
    bool isPendingCallback(const QString& url) const;

    QString browserMessage() const { return browserMessage_; }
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
    void setAccountCreationActive(bool active);
    QString vendorHost() const;

    Dependencies dependencies_;
    std::unique_ptr<ClipboardIdentityAPI> identityAPI_;
    ReelCloudAccount* account_ = nullptr;
    QString browserMessage_;
    bool browserAuthActive_ = false;
    bool accountCreationActive_ = false;
};

} // namespace kelmar
