/*
 * Builds the REST client and the account engine from the injected dependencies, then runs three
 * flows over them. The browser hand-offs for sign-in and registration go from browserSignIn or
 * createAccount through startBrowserSession to the opener, and the callback URL comes back through
 * receive. The in-app registration is handed to ClipboardAccountRegistration. The flows share
 * browserMessage_, browserAuthActive_ and accountCreationActive_, which the screen watches through
 * their signals, and browserSession_, which ties each late browser failure to the hand-off it
 * belongs to.
 */
#include "account/clipboard_account_service.h"

#include "platform/log_categories.h"
#include "account/clipboard_account_handoff.h"
#include "account/clipboard_account_origins.h"
#include "account/clipboard_account_registration.h"
#include "account/clipboard_account_storage.h"
#include "account/reel_cloud_encrypted_session.h"
#include "platform/desktop_browser.h"
#include "platform/keychain.h"
#include "platform/message_format.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>

namespace kelmar {

ClipboardAccountService::Dependencies ClipboardAccountService::applicationDependencies()
{
    // When DesktopBrowser::open returns false, `failed` also runs here, so an opener refused at
    // once ends on the same path as one that fails later.
    return Dependencies{ClipboardAccountStorage::directory(), Keychain::shared(), &UserDefaults::standard(),
                        [](const QUrl& url, std::function<void()> failed) {
                            if (!DesktopBrowser::open(url, failed) && failed)
                                failed();
                        }};
}

ClipboardAccountService& ClipboardAccountService::shared()
{
    // Deliberately never destroyed: tasks of the process may use it until exit.
    static ClipboardAccountService* const service = new ClipboardAccountService(applicationDependencies());
    return *service;
}

ClipboardAccountService::ClipboardAccountService(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies))
{
    // Both origin lambdas read this settings object at each call, so it must outlive the service.
    UserDefaults& defaults = *dependencies_.defaults;
    // The REST client reads the origin setting at each request, as the engine does for
    // the sign-in page, so both always talk to the same host.
    identityAPI_ = std::make_unique<ClipboardIdentityAPI>(
        ReelCloudHTTPClient([&defaults] { return ClipboardAccountOrigins::vendorOrigin(defaults); },
                            dependencies_.accountTimeOuts));
    const QDir folder(dependencies_.directory);
    // The sealed session sits in session.enc in the account folder; without an injected deviceID,
    // sessions are bound to ReelCloudEncryptedSession::platformID.
    auto vault = std::make_shared<ReelCloudEncryptedSession>(
        folder.filePath(QStringLiteral("session.enc")), dependencies_.keychain,
        dependencies_.deviceID ? dependencies_.deviceID : ReelCloudEncryptedSession::DeviceIdentitySource(
                                                               &ReelCloudEncryptedSession::platformID));
    // The engine gets a reference to *identityAPI_. Parenting it to this service means deleting it
    // here does not free it twice.
    account_ = new ReelCloudAccount(folder.filePath(QStringLiteral("identity-v1.json")), std::move(vault), *identityAPI_,
                                    defaults, [&defaults] { return ClipboardAccountOrigins::vendorOrigin(defaults); }, this);
}

ClipboardAccountService::~ClipboardAccountService()
{
    // Deleting it in the body ends the engine before identityAPI_, the client it refers to, is
    // destroyed as a member. Member destruction runs before the QObject base would delete its
    // children.
    delete account_;
    account_ = nullptr;
}

bool ClipboardAccountService::isCallback(const QString& url)
{
    // Compared as written: QUrl would lower-case the scheme and the host.
    static const QString prefix = QStringLiteral("kelmar-clipboard://");
    if (!url.startsWith(prefix))
        return false;
    QString authority = url.mid(prefix.size());
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0)
        authority.remove(0, at + 1);
    static const QRegularExpression port(QStringLiteral(":[0-9]*$"));
    authority.remove(port);
    return authority == QLatin1String("auth-callback");
}

void ClipboardAccountService::openInBrowser(const QUrl& url, std::function<void()> failed) const
{
    if (dependencies_.openInBrowser)
        dependencies_.openInBrowser(url, std::move(failed));
    else if (failed)
        failed();
}

QString ClipboardAccountService::vendorHost() const
{
    const auto origin = ClipboardAccountOrigins::vendorOrigin(*dependencies_.defaults);
    return origin ? origin->host() : QString();
}

void ClipboardAccountService::browserSignIn(std::optional<ReelCloudProvider> provider)
{
    if (browserAuthActive_) {
        setBrowserMessage(KELMAR_MESSAGE("A sign-in window is already open."));
        return;
    }
    std::optional<QUrl> handoff;
    // A null page from the engine, or a hand-off URL that cannot be built, ends with the message
    // below, and no browser opens.
    if (const auto page = account_->beginBrowserSignIn(provider))
        handoff = ClipboardAccountHandoff::url(*page, vendorHost());
    if (!handoff) {
        setBrowserMessage(KELMAR_MESSAGE("Could not prepare secure Clipboard History sign-in. Please try again."));
        return;
    }
    startBrowserSession(*handoff);
}

void ClipboardAccountService::createAccount()
{
    if (browserAuthActive_) {
        setBrowserMessage(KELMAR_MESSAGE("A sign-in window is already open."));
        return;
    }
    std::optional<QUrl> registration;
    // The registration page is derived from the sign-in hand-off URL, so it carries the same
    // pending attempt the callback must answer.
    if (const auto page = account_->beginBrowserSignIn(std::nullopt))
        if (const auto handoff = ClipboardAccountHandoff::url(*page, vendorHost()))
            registration = ClipboardAccountHandoff::registrationURL(*handoff, vendorHost());
    if (!registration) {
        setBrowserMessage(KELMAR_MESSAGE("Could not prepare secure account registration. Please try again."));
        return;
    }
    startBrowserSession(*registration);
}

QCoro::Task<ClipboardAccountRegistration::Outcome> ClipboardAccountService::createAccount(QString name, QString email,
                                                                                           QString password,
                                                                                           QString confirmation)
{
    // A second call returns a default Outcome: empty message, not unreached, nothing refused, not
    // created. It sets no message and leaves the running one alone.
    if (accountCreationActive_)
        co_return ClipboardAccountRegistration::Outcome{};
    auto checked = ClipboardAccountRegistration::check(name, email, password, confirmation);
    if (!checked) {
        const ClipboardAccountRegistration::Refusal refusal = checked.error();
        setBrowserMessage(refusal.message);
        co_return ClipboardAccountRegistration::Outcome{refusal.message, false, refusal.input};
    }
    setAccountCreationActive(true);
    setBrowserMessage(KELMAR_MESSAGE("Creating your Kelmar Account securely…"));
    const UserDefaults& defaults = *dependencies_.defaults;
    // The run may resume after this service has been destroyed. Then it returns the outcome
    // without touching members.
    const QPointer<ClipboardAccountService> self(this);
    ClipboardAccountRegistration::Outcome outcome = co_await ClipboardAccountRegistration::run(
        ClipboardAccountOrigins::vendorOrigin(defaults), ClipboardAccountOrigins::identityOrigin(defaults),
        std::move(*checked), dependencies_.registrationTimeOuts);
    if (!self)
        co_return outcome;
    // The message is written before the flag clears, so a listener reacting to
    // accountCreationActiveChanged already reads the outcome's text.
    setBrowserMessage(outcome.message);
    setAccountCreationActive(false);
    co_return outcome;
}

void ClipboardAccountService::setAccountCreationActive(bool active)
{
    if (accountCreationActive_ == active)
        return;
    accountCreationActive_ = active;
    Q_EMIT accountCreationActiveChanged();
}

void ClipboardAccountService::startBrowserSession(const QUrl& url)
{
    if (browserAuthActive_) {
        setBrowserMessage(KELMAR_MESSAGE("A sign-in window is already open."));
        return;
    }
    setBrowserMessage(KELMAR_MESSAGE("Complete sign-in in your browser, then return to this app."));
    setBrowserAuthActive(true);
    // Each hand-off gets a new number, so a failure reported late by an earlier opener no longer
    // matches browserSession_ and is ignored.
    const quint64 session = ++browserSession_;
    openInBrowser(url, [self = QPointer<ClipboardAccountService>(this), session] {
        if (self)
            self->browserDidNotOpen(session);
    });
}

void ClipboardAccountService::browserDidNotOpen(quint64 session)
{
    // Only while this sign-in waits for the browser: a cancelled one says nothing more.
    if (!browserAuthActive_ || session != browserSession_)
        return;
    // Example: session 1's opener fails after session 2 has started; 1 differs from 2, so the
    // return above drops it before this warning.
    qCWarning(lcAccount) << "The browser for the sign-in page could not be opened";
    setBrowserAuthActive(false);
    setBrowserMessage(KELMAR_MESSAGE("Could not open your default browser. Please try again."));
}

bool ClipboardAccountService::isPendingCallback(const QString& url) const
{
    // The engine is asked only about texts whose scheme and host already match.
    return isCallback(url) && account_->answersPendingAttempt(url);
}

QCoro::Task<void> ClipboardAccountService::receive(QString url)
{
    if (!isCallback(url))
        co_return;
    // Any callback with the right scheme and host stops the wait and clears the message before the
    // engine judges it, even one that answers no pending attempt.
    setBrowserAuthActive(false);
    setBrowserMessage(QString());
    co_await account_->receive(url);
}

void ClipboardAccountService::setBrowserMessage(const QString& message)
{
    browserMessage_ = message;
    Q_EMIT browserMessageChanged();
}

// Unlike setBrowserMessage, an unchanged value emits nothing.
void ClipboardAccountService::setBrowserAuthActive(bool active)
{
    if (browserAuthActive_ == active)
        return;
    browserAuthActive_ = active;
    Q_EMIT browserAuthActiveChanged();
}

} // namespace kelmar

#include "moc_clipboard_account_service.cpp"
