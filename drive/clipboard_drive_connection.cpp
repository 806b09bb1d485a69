/*
 * Keeps the Google account connection. At construction it reads the stored refresh token on a
 * one-thread keyring pool and reports the outcome after the constructor returns. connectAccount
 * runs a PKCE browser sign-in: the loopback callback, the time-out or a disconnect ends a
 * coroutine waiting on signInWaitEnded. The code is then exchanged, the account is looked up, and
 * it waits for confirmation. Access tokens are renewed from the refresh token on demand, and
 * driveClient binds each operation's token requests to the connection's stop token. disconnect
 * stops the operations, revokes and forgets the tokens, and queues the keyring removal, whose late
 * answer noteTokenChange's numbering keeps from overriding newer changes.
 */
#include "drive/clipboard_drive_connection.h"

#include "drive/clipboard_drive_activity.h"

#include "drive/drive_file_client.h"
#include "platform/error_detail.h"
#include "platform/log_categories.h"
#include "drive/google_error_answer.h"
#include "drive/oauth_loopback_listener.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/message_format.h"
#include "platform/off_gui_thread.h"
#include "platform/reply_size_cap.h"
#include "platform/user_defaults.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace kelmar {
namespace {

// Renew the access token when less than this is left.
constexpr qint64 tokenRenewalMarginSeconds = 60;

// WORKAROUND(g++ 12): string literals inside an initializer list inside a coroutine do
// not compile ("array used as initializer"), so the form bodies are built out here.
QByteArray exchangeBody(const QString& clientID, const QString& code, const QString& verifier, const QString& redirect)
{
    // The verifier proves to the token endpoint that this program started the consent whose code
    // it exchanges, and the redirect must equal the one in the consent address.
    return GoogleOAuth::formEncoded({{QStringLiteral("client_id"), clientID},
                                     {QStringLiteral("code"), code},
                                     {QStringLiteral("code_verifier"), verifier},
                                     {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                     {QStringLiteral("redirect_uri"), redirect}});
}

// Carries only the client id and the refresh token, with no client secret.
QByteArray refreshBody(const QString& clientID, const QString& refreshToken)
{
    return GoogleOAuth::formEncoded({{QStringLiteral("client_id"), clientID},
                                     {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                     {QStringLiteral("refresh_token"), refreshToken}});
}

// What the start-up check found in the keyring.
struct StoredDriveTokenLookup final {
    int32_t status = KeychainStatus::notAvailable;
    std::optional<QString> token;
};

} // namespace

ClipboardDriveConnection::ClipboardDriveConnection(const ClipboardDriveEnvironment& environment,
                                                   ClipboardDriveActivity& activity, QObject* parent)
    : QObject(parent), environment_(environment), activity_(activity),
      session_(DriveFileClient::makeSession(this)), listener_(new OAuthLoopbackListener(this)),
      accessTokenExpiresAt_(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
{
    // With one thread, keyring calls run in the order they were asked, so a new sign-in's save
    // queued after a removal lands last and the keyring ends up holding the new token.
    keyring_.setMaxThreadCount(1);
    keyring_.setObjectName(QStringLiteral("kelmar.drive.keyring"));
    signInTimeout_.setSingleShot(true);
    QObject::connect(&signInTimeout_, &QTimer::timeout, this,
                     [this] { endOAuthWait(unexpected(SyncError(SyncError::Kind::signInTimedOut))); });
    QObject::connect(listener_, &OAuthLoopbackListener::callbackReceived, this, [this](const OAuthCallback& callback) {
        // A callback that arrives when no sign-in waits (late or stray) is dropped, and the
        // windows are not brought forward for it.
        if (!waitingForBrowser_)
            return;
        endOAuthWait(callback);
        Q_EMIT userReturnedFromBrowser();
    });
    // Started last, once the timer and listener are wired.
    startStoredConnectionCheck();
}

ClipboardDriveConnection::~ClipboardDriveConnection() = default;

GoogleDriveSettings ClipboardDriveConnection::settings() const
{
    return GoogleDriveSettings::read(*environment_.defaults);
}

void ClipboardDriveConnection::startStoredConnectionCheck()
{
    // Known to hold no token: the keyring is not asked, but the check still ends after
    // the constructor, as its callers expect.
    if (Settings::readOptionalBool(*environment_.defaults, Settings::googleDriveTokenStored) == false) {
        // Queued, so storedConnectionChecked is emitted only after construction, once callers have
        // had a chance to connect to it.
        QMetaObject::invokeMethod(
            this, [this] { finishStoredConnectionCheck(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // The keyring may block on its service, so it is read off the GUI thread, before any
    // change the user asks for meanwhile. With nothing recorded (a token kept by an
    // earlier version, or none) the answer is recorded.
    auto* watcher = new QFutureWatcher<StoredDriveTokenLookup>(this);
    // The watcher is a child of this object and the slot's context is this object, so the slot
    // never runs after it is destroyed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const StoredDriveTokenLookup found = watcher->result();
        watcher->deleteLater();
        // The recorded flag follows the lookup only when no keep or removal was asked during the
        // check; other statuses (locked, not available) leave it alone, so the next start asks
        // again.
        if (!tokenChangedDuringCheck_ && found.status == KeychainStatus::success)
            recordTokenStored(true);
        else if (!tokenChangedDuringCheck_ && found.status == KeychainStatus::itemNotFound)
            recordTokenStored(false);
        finishStoredConnectionCheck(found.token);
    });
    std::shared_ptr<Keychain> keychain = environment_.keychain;
    // The worker captures only the shared keychain pointer, never this object.
    watcher->setFuture(QtConcurrent::run(&keyring_, [keychain]() -> StoredDriveTokenLookup {
        if (!keychain)
            return {KeychainStatus::notAvailable, std::nullopt};
        QByteArray data;
        const int32_t status = keychain->copyPassword(keychainService, keychainAccount, &data);
        // A locked keyring whose unlocking was refused may answer "not found": a search that
        // also lists locked items tells (a store that cannot be locked answers success).
        if (status == KeychainStatus::itemNotFound) {
            // Example: a read answering "not found" while the search reports a locked item returns
            // the locked status, so the flag is not recorded as false.
            const int32_t readiness = keychain->passwordReadiness(keychainService, keychainAccount);
            if (readiness != KeychainStatus::itemNotFound && readiness != KeychainStatus::success)
                return {readiness, std::nullopt};
        }
        if (status != KeychainStatus::success)
            return {status, std::nullopt};
        return {status, strictUtf8(data)};
    }));
}

void ClipboardDriveConnection::finishStoredConnectionCheck(const std::optional<QString>& token)
{
    // Cleared before anything is emitted, so slots already see the check as over.
    checkingStoredConnection_ = false;
    // Connected or disconnected while the keyring was read: that is what stands.
    if (!tokenChangedDuringCheck_) {
        refreshToken_ = token;
        setConnected(token.has_value());
        activity_.setStatus(token ? KELMAR_MESSAGE("Google Drive connected · ready to sync") : KELMAR_MESSAGE("Not connected"));
    }
    Q_EMIT storedConnectionChecked();
}

void ClipboardDriveConnection::recordTokenStored(bool stored)
{
    if (Settings::readOptionalBool(*environment_.defaults, Settings::googleDriveTokenStored) != stored)
        Settings::writeBool(*environment_.defaults, Settings::googleDriveTokenStored, stored);
}

// Pre-increment makes the first change number 1; forgetStoredToken compares the number it got with
// tokenChanges_ when its answer comes.
quint64 ClipboardDriveConnection::noteTokenChange()
{
    if (checkingStoredConnection_)
        tokenChangedDuringCheck_ = true;
    return ++tokenChanges_;
}

void ClipboardDriveConnection::connectAccount(ClipboardModel* model)
{
    // A second sign-in or one during a sync round is ignored; dropPendingAccount revokes an
    // account still waiting for confirmation before the new one starts.
    if (activity_.isSyncing())
        return;
    dropPendingAccount();
    // Cleared again on the failure and success paths of runSignIn.
    activity_.setSyncing(true);
    activity_.setStatus(KELMAR_MESSAGE("Preparing secure Google Drive sign-in…"));
    runSignIn(QPointer<ClipboardModel>(model));
}

QCoro::Task<void> ClipboardDriveConnection::runSignIn(QPointer<ClipboardModel> model)
{
    QPointer<ClipboardDriveConnection> self(this);
    const GoogleDriveSettings current = settings();
    Expected<TokenResponse, SyncError> response = unexpected(SyncError());
    if (const auto notConfigured = current.configurationError())
        response = unexpected(*notConfigured);
    else
        response = co_await authorizeWithPKCE(current);
    // The connection may be destroyed during the browser wait; nothing of it is touched then.
    if (!self)
        co_return;

    std::optional<SyncError> failure;
    Expected<GoogleDriveAbout, SyncError> identity = unexpected(SyncError());
    if (!response)
        failure = response.error();
    else if (!response->refreshToken)
        failure = SyncError(SyncError::Kind::missingRefreshToken);
    else {
        identity = co_await pendingAccountIdentity(response->accessToken);
        if (!self)
            co_return;
        if (!identity) {
            failure = identity.error();
            // The grant just obtained is given back, since no account can use it.
            revokeRefreshToken(*response->refreshToken);
        }
    }
    if (failure) {
        qCWarning(lcDrive).noquote() << "Google sign-in failed:" << failure->description();
        activity_.setStatus(englishMessage("Sign-in failed: %@", failure->description()));
        activity_.setSyncing(false);
        Q_EMIT signInFinished(false);
        co_return;
    }

    // Whose code came back is known only now: the user confirms the account first.
    pendingAccount_ = PendingAccount{*identity, *response->refreshToken, response->accessToken,
                                     QDateTime::currentDateTimeUtc().addSecs(response->expiresIn), model};
    pendingAccountEmail_ = identity->emailAddress;
    activity_.setStatus(englishMessage("Back up to %@?", identity->emailAddress));
    activity_.setSyncing(false);
    Q_EMIT pendingAccountChanged();
}

QCoro::Task<Expected<TokenResponse, SyncError>> ClipboardDriveConnection::authorizeWithPKCE(GoogleDriveSettings current)
{
    const PkceValues values = PkceValues::make();
    QString listenError;
    // A port of 0 means the loopback listener could not start.
    const quint16 port = listener_->start(values.state, &listenError);
    if (port == 0)
        co_return unexpected(SyncError(SyncError::Kind::transport, listenError));

    QPointer<ClipboardDriveConnection> self(this);
    const QString redirect = GoogleOAuth::redirectURI(port);
    const QUrl consent = GoogleOAuth::authorizationURL(current.authorizationEndpoint, current.oauthClientID, redirect,
                                                       current.oauthScope, values);
    Expected<TokenResponse, SyncError> result = unexpected(SyncError(SyncError::Kind::browserCouldNotOpen));
    // With no browser opener, an invalid consent address or a refused open, the
    // browserCouldNotOpen error set above is returned.
    if (consent.isValid() && environment_.openBrowser && environment_.openBrowser(consent)) {
        activity_.setStatus(KELMAR_MESSAGE("Waiting for Google authorization in your browser…"));
        const auto callback = co_await waitForOAuthCallback();
        if (!self)
            co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
        if (!callback)
            result = unexpected(callback.error());
        else if (callback->state != values.state)
            result = unexpected(SyncError(SyncError::Kind::invalidOAuthState));
        else if (callback->error)
            result = unexpected(SyncError(SyncError::Kind::oauthRejected, *callback->error));
        else if (!callback->code)
            result = unexpected(SyncError(SyncError::Kind::missingAuthorizationCode));
        else {
            // Stopped before the exchange, so no second callback lands while it runs; the later
            // stop covers the paths that skip this one.
            listener_->stop();
            result = co_await tokenRequest(current.tokenEndpoint,
                                           exchangeBody(current.oauthClientID, *callback->code, values.verifier, redirect));
        }
    }
    // The listener is a child of this object and is gone with it.
    if (self)
        listener_->stop();
    co_return result;
}

QCoro::Task<Expected<OAuthCallback, SyncError>> ClipboardDriveConnection::waitForOAuthCallback()
{
    // Only one browser wait at a time.
    if (waitingForBrowser_)
        co_return unexpected(SyncError(SyncError::Kind::listenerAlreadyActive));
    waitingForBrowser_ = true;
    waitResult_.reset();
    signInTimeout_.start(environment_.signInTimeoutMilliseconds);
    // Loops until a result is set; the pointer taken each round tells whether the object was
    // destroyed while suspended.
    while (!waitResult_) {
        QPointer<ClipboardDriveConnection> self(this);
        co_await qCoro(this, &ClipboardDriveConnection::signInWaitEnded);
        if (!self)
            co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    }
    // Moved out and reset, so the next wait starts empty.
    Expected<OAuthCallback, SyncError> result = std::move(*waitResult_);
    waitResult_.reset();
    co_return result;
}

void ClipboardDriveConnection::endOAuthWait(Expected<OAuthCallback, SyncError> result)
{
    // The callback, the time-out and a disconnect each call this; the first one decides the result
    // and the later ones return here.
    if (!waitingForBrowser_)
        return;
    waitingForBrowser_ = false;
    signInTimeout_.stop();
    waitResult_ = std::move(result);
    Q_EMIT signInWaitEnded();
}

QCoro::Task<Expected<TokenResponse, SyncError>> ClipboardDriveConnection::tokenRequest(QUrl endpoint, QByteArray body)
{
    if (!GoogleDriveSettings::isAcceptedEndpoint(endpoint))
        co_return unexpected(*GoogleDriveSettings{endpoint, endpoint, QUrl(), QStringLiteral("-"), {}, {}}.configurationError());
    QNetworkRequest request(endpoint);
    applyGoogleRequestDefaults(request);
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    QNetworkReply* reply = session_->post(request, body);
    // The reply is released with deleteLater on every return path, including the early ones.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    capReplySize(reply, DriveFileClient::maximumJsonAnswerBytes);
    co_await qCoro(reply).waitForFinished();
    // An answer over the cap is refused whole instead of being decoded.
    if (replyPassedSizeCap(reply)) {
        qCWarning(lcDrive) << "A token answer passed" << DriveFileClient::maximumJsonAnswerBytes << "bytes and was dropped.";
        co_return unexpected(SyncError(SyncError::Kind::invalidServerResponse));
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray answer = reply->readAll();
    // No HTTP status means no answer came: a network failure, or an abort from
    // abortOutstandingRequests.
    if (!status.isValid())
        co_return unexpected(
            SyncError(SyncError::Kind::transport, ErrorDetail::network(reply->error(), reply->errorString(), lcDrive())));
    const int code = status.toInt();
    // Any status outside 2xx, for example 400 for a revoked refresh token, becomes a token failure
    // carrying the server's text.
    if (code < 200 || code > 299) {
        qCInfo(lcDrive).noquote() << "The token endpoint refused a request:" << googleRefusalForLog(code, answer);
        co_return unexpected(SyncError(SyncError::Kind::tokenRequestFailed, googleAnswerText(code, answer)));
    }
    co_return TokenResponse::decode(answer);
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveConnection::refreshAccessToken()
{
    if (!refreshToken_)
        co_return unexpected(SyncError(SyncError::Kind::missingRefreshToken));
    const GoogleDriveSettings current = settings();
    if (const auto notConfigured = current.configurationError())
        co_return unexpected(*notConfigured);
    // The token sent is kept to tell, after the request, whether it is still the connection's
    // token.
    const QString sent = *refreshToken_;
    QPointer<ClipboardDriveConnection> self(this);
    const auto response = co_await tokenRequest(current.tokenEndpoint, refreshBody(current.oauthClientID, sent));
    // Disconnected or switched to another account meanwhile: the answer is not its token.
    if (!self || refreshToken_ != sent)
        co_return unexpected(SyncError(SyncError::Kind::missingAccessToken));
    if (!response)
        co_return unexpected(response.error());
    // Set before a rotated refresh token is saved, so the new access token is kept even if the
    // keyring fails.
    accessToken_ = response->accessToken;
    accessTokenExpiresAt_ = QDateTime::currentDateTimeUtc().addSecs(response->expiresIn);
    // Only a refresh token different from the one sent is saved.
    if (response->refreshToken && *response->refreshToken != sent) {
        auto saving = saveRefreshToken(*response->refreshToken);
        const auto saved = co_await std::move(saving);
        // Disconnected while the keyring kept it: the removal asked for since follows.
        if (!self || refreshToken_ != sent)
            co_return unexpected(SyncError(SyncError::Kind::missingAccessToken));
        if (!saved)
            co_return unexpected(saved.error());
        // Replaced in memory only after the keyring has it, so memory and keyring name the same
        // token.
        refreshToken_ = response->refreshToken;
    }
    co_return {};
}

QCoro::Task<Expected<QString, SyncError>> ClipboardDriveConnection::validAccessToken()
{
    // WORKAROUND(g++ 12): returning *member straight from this coroutine left the member
    // empty in the tests; a local copy is returned instead.
    if (accessToken_ && QDateTime::currentDateTimeUtc() < accessTokenExpiresAt_.addSecs(-tokenRenewalMarginSeconds)) {
        const QString token = *accessToken_;
        co_return token;
    }
    auto renewing = renewedAccessToken();
    co_return co_await std::move(renewing);
}

QCoro::Task<Expected<QString, SyncError>> ClipboardDriveConnection::renewedAccessToken()
{
    QPointer<ClipboardDriveConnection> self(this);
    auto refreshing = refreshAccessToken();
    const auto refreshed = co_await std::move(refreshing);
    if (!refreshed)
        co_return unexpected(refreshed.error());
    // Checked again after the request: a disconnect clears accessToken_.
    if (!self || !accessToken_)
        co_return unexpected(SyncError(SyncError::Kind::missingAccessToken));
    const QString token = *accessToken_;
    co_return token;
}

namespace {

// A token for one request of an operation; none once the operation's connection ended
// (the account may change while a token is renewed, so it is checked again after).
QCoro::Task<Expected<QString, SyncError>> operationToken(QPointer<ClipboardDriveConnection> engine,
                                                         std::stop_token operation, bool renew)
{
    // Checked before and after the await, because the connection may end or the account change
    // while a token is fetched.
    if (!engine || operation.stop_requested())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    Expected<QString, SyncError> token = unexpected(SyncError(SyncError::Kind::missingAccessToken));
    if (renew)
        token = co_await engine->renewedAccessToken();
    else
        token = co_await engine->validAccessToken();
    if (!engine || operation.stop_requested())
        co_return unexpected(SyncError(SyncError::Kind::signInCancelled));
    co_return token;
}

} // namespace

DriveFileClient ClipboardDriveConnection::driveClient(std::stop_token operation)
{
    QPointer<ClipboardDriveConnection> self(this);
    // The callbacks capture a weak pointer and the operation's stop token, not a token value, so
    // each request asks for a token when it is sent.
    return DriveFileClient(
        session_, settings().driveBaseURL, [self, operation]() { return operationToken(self, operation, false); },
        [self, operation]() { return operationToken(self, operation, true); }, operation);
}

QCoro::Task<Expected<void, SyncError>> ClipboardDriveConnection::saveRefreshToken(QString token)
{
    std::shared_ptr<Keychain> keychain = environment_.keychain;
    if (!keychain)
        co_return unexpected(SyncError::keychainStatus(KeychainStatus::notAvailable));
    // Recorded first: should the program end before the keyring has the token, the next
    // start looks for it and records what it finds.
    recordTokenStored(true);
    (void)noteTokenChange();
    auto work = [keychain, data = token.toUtf8()] {
        int32_t status = keychain->updatePassword(keychainService, keychainAccount, data);
        // Updating fails with "not found" when no item exists yet; the item is then added.
        if (status == KeychainStatus::itemNotFound)
            status = keychain->addPassword(keychainService, keychainAccount, data);
        return status;
    };
    // Nothing of this object is used once the keyring answered: it may be gone by then.
    auto keeping = runOffGuiThread(&keyring_, std::move(work));
    const int32_t status = co_await std::move(keeping);
    if (status != KeychainStatus::success)
        co_return unexpected(SyncError::keychainStatus(status));
    co_return {};
}

void ClipboardDriveConnection::forgetStoredToken()
{
    std::shared_ptr<Keychain> keychain = environment_.keychain;
    if (!keychain) {
        // With no keyring nothing can be stored, so the flag is simply cleared.
        recordTokenStored(false);
        return;
    }
    const quint64 change = noteTokenChange();
    auto* watcher = new QFutureWatcher<int32_t>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, change] {
        int32_t removal = watcher->result();
        watcher->deleteLater();
        // An item already missing counts as removed.
        if (removal == KeychainStatus::itemNotFound)
            removal = KeychainStatus::success;
        // Example: a disconnect takes change 3, then a new sign-in's save takes change 4; when the
        // removal answers, 3 differs from 4 and nothing is recorded.
        const bool latest = change == tokenChanges_;
        // Only a token that is gone is recorded as gone: otherwise the next start looks for
        // it, shows the connection, and a later disconnect removes it. A token kept since
        // (a new sign-in) recorded itself.
        if (latest)
            recordTokenStored(removal != KeychainStatus::success);
        if (removal == KeychainStatus::success)
            return;
        const QString kept = englishMessage(
            "Not connected, but the Google sign-in token could not be removed from the keyring (keyring status %lld). It is removed the next time you disconnect.",
            static_cast<qint64>(removal));
        qCWarning(lcDrive).noquote() << kept;
        // Shown in place of the "Not connected" it completes; anything shown since stays.
        if (latest && !isConnected_ && !activity_.isSyncing() && activity_.status() == KELMAR_MESSAGE("Not connected"))
            activity_.setStatus(kept);
    });
    watcher->setFuture(QtConcurrent::run(
        &keyring_, [keychain] { return keychain->deletePassword(keychainService, keychainAccount); }));
}

void ClipboardDriveConnection::endConnection()
{
    // Stopped first: an operation whose request the abort ends must find its connection over.
    connection_.request_stop();
    // A fresh source serves the next operations; tokens already handed out stay stopped.
    connection_ = std::stop_source();
    // Aborted after the stop, so operations woken by the abort already see their connection ended.
    abortOutstandingRequests();
    Q_EMIT connectionEnded();
}

void ClipboardDriveConnection::abortOutstandingRequests()
{
    // Replies are children of the session until they are deleted after finishing.
    const QList<QNetworkReply*> replies = session_->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly);
    for (QNetworkReply* reply : replies)
        if (reply->isRunning())
            reply->abort();
}

void ClipboardDriveConnection::disconnect()
{
    // Operations end first, so none of them merges or shows anything for the account being left.
    endConnection();
    endOAuthWait(unexpected(SyncError(SyncError::Kind::signInCancelled)));
    dropPendingAccount();
    // Given back to Google first, so that a token the keyring cannot let go of opens
    // nothing any more.
    if (const std::optional<QString> token = std::exchange(refreshToken_, std::nullopt))
        revokeRefreshToken(*token);
    accessToken_.reset();
    setAccountEmail(QString());
    // The disk copies hold the whole history: they go with the connection.
    Q_EMIT accountLeft(true);
    setConnected(false);
    activity_.setStatus(KELMAR_MESSAGE("Not connected"));
    // Last, after "Not connected" is shown, so a failed removal's message can take its place.
    forgetStoredToken();
}

QCoro::Task<void> ClipboardDriveConnection::loadAccountIdentity()
{
    // Bound to the current connection's stop token.
    auto loading = loadAccountIdentity(stopToken());
    co_await std::move(loading);
}

QCoro::Task<void> ClipboardDriveConnection::loadAccountIdentity(std::stop_token stop)
{
    // When not connected or stopped, nothing is loaded and both values keep what they held.
    if (!isConnected_ || stop.stop_requested())
        co_return;
    QPointer<ClipboardDriveConnection> self(this);
    DriveFileClient client = driveClient(stop);
    const auto answer =
        co_await client.get(QStringLiteral("/drive/v3/about"), QStringLiteral("fields=user(emailAddress),storageQuota(usageInDrive)"));
    if (!self || stop.stop_requested())
        co_return;
    // A failed request or an undecodable answer clears both: an empty address and 0 bytes.
    const std::optional<GoogleDriveAbout> about = answer ? GoogleDriveAbout::decode(*answer) : std::nullopt;
    setAccountEmail(about ? about->emailAddress : QString());
    setBackupStorageBytes(about ? about->usageInDrive : 0);
}

void ClipboardDriveConnection::setConnected(bool value)
{
    // The setters emit only on a real change.
    if (isConnected_ != value) {
        isConnected_ = value;
        Q_EMIT isConnectedChanged();
    }
}

void ClipboardDriveConnection::setAccountEmail(const QString& value)
{
    if (accountEmail_ != value) {
        accountEmail_ = value;
        Q_EMIT accountEmailChanged();
    }
}

void ClipboardDriveConnection::setBackupStorageBytes(qint64 value)
{
    if (backupStorageBytes_ != value) {
        backupStorageBytes_ = value;
        Q_EMIT backupStorageBytesChanged();
    }
}

} // namespace kelmar

#include "moc_clipboard_drive_connection.cpp"
