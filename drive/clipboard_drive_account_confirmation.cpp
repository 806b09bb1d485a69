// The confirmation of the account a browser sign-in reached, and giving back the tokens
// of an account the user did not want.
#include "drive/clipboard_drive_connection.h"

#include "drive/clipboard_drive_activity.h"

#include "platform/log_categories.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"
#include "platform/reply_size_cap.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcorosignal.h>

namespace kelmar {

QCoro::Task<Expected<GoogleDriveAbout, SyncError>> ClipboardDriveConnection::pendingAccountIdentity(QString accessToken)
{
    // The new account's own token: the connected account (if any) is not touched.
    DriveFileClient client(session_, settings().driveBaseURL, [accessToken]() -> QCoro::Task<Expected<QString, SyncError>> {
        co_return accessToken;
    });
    const auto answer =
        co_await client.get(QStringLiteral("/drive/v3/about"), QStringLiteral("fields=user(emailAddress),storageQuota(usageInDrive)"));
    if (!answer)
        co_return unexpected(answer.error());
    std::optional<GoogleDriveAbout> about = GoogleDriveAbout::decode(*answer);
    if (!about)
        co_return unexpected(SyncError(SyncError::Kind::invalidServerResponse));
    co_return std::move(*about);
}

void ClipboardDriveConnection::confirmAccount()
{
    if (!pendingAccount_ || switchingAccount_)
        return;
    PendingAccount account = std::move(*pendingAccount_);
    pendingAccount_.reset();
    pendingAccountEmail_.clear();
    Q_EMIT pendingAccountChanged();
    (void)switchToAccount(std::move(account));
}

QCoro::Task<void> ClipboardDriveConnection::switchToAccount(PendingAccount account)
{
    QPointer<ClipboardDriveConnection> self(this);
    // Nothing the connected account has under way may go on with the new account's
    // tokens: its operations end first (their requests are ended, their clients send
    // nothing more, nothing they read is merged), and the switch waits for them.
    endConnection();
    const std::stop_token switching = stopToken();
    if (activity_.isSyncing()) {
        switchingAccount_ = true;
        while (self && activity_.isSyncing())
            co_await qCoro(&activity_, &ClipboardDriveActivity::isSyncingChanged);
        if (!self)
            co_return;
        switchingAccount_ = false;
    }
    // Disconnected while waiting: the confirmed account is not connected after all.
    if (switching.stop_requested()) {
        revokeRefreshToken(account.refreshToken);
        Q_EMIT signInFinished(false);
        co_return;
    }

    if (account.refreshToken != refreshToken_.value_or(QString()) || !refreshToken_) {
        // The keyring may keep the call waiting: meanwhile the switch holds the one
        // operation's turn, so no round starts for either account.
        switchingAccount_ = true;
        activity_.setSyncing(true);
        auto saving = saveRefreshToken(account.refreshToken);
        const auto saved = co_await std::move(saving);
        if (!self)
            co_return;
        switchingAccount_ = false;
        activity_.setSyncing(false);
        // Disconnected while the keyring kept it: the removal asked for since follows.
        if (switching.stop_requested()) {
            revokeRefreshToken(account.refreshToken);
            Q_EMIT signInFinished(false);
            co_return;
        }
        if (!saved) {
            qCWarning(lcDrive).noquote() << "The confirmed Google account could not be kept in the keyring:"
                                         << saved.error().description();
            revokeRefreshToken(account.refreshToken);
            activity_.setStatus(englishMessage("Sign-in failed: %@", saved.error().description()));
            Q_EMIT signInFinished(false);
            co_return;
        }
    }
    // A new account: nothing cached for an earlier one may be used.
    refreshToken_ = account.refreshToken;
    Q_EMIT accountLeft(false);
    accessToken_ = account.accessToken;
    accessTokenExpiresAt_ = account.accessTokenExpiresAt;
    setAccountEmail(account.about.emailAddress);
    setBackupStorageBytes(account.about.usageInDrive);
    setConnected(true);
    activity_.setStatus(KELMAR_MESSAGE("Google Drive connected"));
    Q_EMIT signInFinished(true);
    if (account.model)
        Q_EMIT firstRoundRequested(account.model.data());
}

void ClipboardDriveConnection::declineAccount()
{
    if (!pendingAccount_)
        return;
    dropPendingAccount();
    activity_.setStatus(isConnected_ ? KELMAR_MESSAGE("Google Drive connected · ready to sync") : KELMAR_MESSAGE("Not connected"));
    Q_EMIT signInFinished(false);
}

void ClipboardDriveConnection::dropPendingAccount()
{
    if (!pendingAccount_)
        return;
    const QString token = pendingAccount_->refreshToken;
    pendingAccount_.reset();
    pendingAccountEmail_.clear();
    revokeRefreshToken(token);
    Q_EMIT pendingAccountChanged();
}

void ClipboardDriveConnection::revokeRefreshToken(const QString& token)
{
    const QUrl endpoint = settings().revocationEndpoint;
    if (token.isEmpty() || !GoogleDriveSettings::isAcceptedEndpoint(endpoint)) {
        qCWarning(lcDrive) << "A Google token could not be revoked: the revocation address is not usable";
        return;
    }
    QNetworkRequest request(endpoint);
    applyGoogleRequestDefaults(request);
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    const QMap<QString, QString> fields{{QStringLiteral("token"), token}};
    QNetworkReply* reply = session_->post(request, GoogleOAuth::formEncoded(fields));
    // Nobody waits for the answer, nor reads it; the token is already forgotten here.
    capReplySize(reply, DriveFileClient::maximumJsonAnswerBytes);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299)
            qCInfo(lcDrive) << "Google did not confirm the revocation of a token; status" << status;
        reply->deleteLater();
    });
}

} // namespace kelmar
