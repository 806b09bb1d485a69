// The confirmation of the account a browser sign-in reached, and giving back the tokens
// of an account the user did not want.
#include "drive/clipboard_google_drive_sync.h"

#include "platform/log_categories.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcorosignal.h>

namespace kelmar {

const QString& ClipboardGoogleDriveSync::pendingAccountEmail() const
{
    return pendingAccountEmail_;
}

QCoro::Task<Expected<GoogleDriveAbout, SyncError>> ClipboardGoogleDriveSync::pendingAccountIdentity(QString accessToken)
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

void ClipboardGoogleDriveSync::confirmAccount()
{
    if (!pendingAccount_ || switchingAccount_)
        return;
    PendingAccount account = std::move(*pendingAccount_);
    pendingAccount_.reset();
    pendingAccountEmail_.clear();
    Q_EMIT pendingAccountChanged();
    (void)switchToAccount(std::move(account));
}

QCoro::Task<void> ClipboardGoogleDriveSync::switchToAccount(PendingAccount account)
{
    QPointer<ClipboardGoogleDriveSync> self(this);
    // Nothing the connected account has under way may go on with the new account's
    // tokens: its operations end first (their requests are ended, their clients send
    // nothing more, nothing they read is merged), and the switch waits for them.
    if (scheduledSync_)
        scheduledSync_->stop();
    endConnection();
    const std::stop_token switching = connectionToken();
    if (isSyncing_) {
        switchingAccount_ = true;
        while (self && isSyncing_)
            co_await qCoro(this, &ClipboardGoogleDriveSync::isSyncingChanged);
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
        if (auto saved = saveRefreshToken(account.refreshToken); !saved) {
            qCWarning(lcDrive).noquote() << "The confirmed Google account could not be kept in the keyring:"
                                         << saved.error().description();
            revokeRefreshToken(account.refreshToken);
            setStatus(englishMessage("Sign-in failed: %@", saved.error().description()));
            Q_EMIT signInFinished(false);
            co_return;
        }
    }
    // A new account: nothing cached for an earlier one may be used.
    refreshToken_ = account.refreshToken;
    forgetAccountCaches();
    accessToken_ = account.accessToken;
    accessTokenExpiresAt_ = account.accessTokenExpiresAt;
    setAccountEmail(account.about.emailAddress);
    setBackupStorageBytes(account.about.usageInDrive);
    setConnected(true);
    setStatus(KELMAR_MESSAGE("Google Drive connected"));
    Q_EMIT signInFinished(true);
    if (account.model)
        co_await syncNow(*account.model);
}

void ClipboardGoogleDriveSync::declineAccount()
{
    if (!pendingAccount_)
        return;
    dropPendingAccount();
    setStatus(isConnected_ ? KELMAR_MESSAGE("Google Drive connected · ready to sync") : KELMAR_MESSAGE("Not connected"));
    Q_EMIT signInFinished(false);
}

void ClipboardGoogleDriveSync::dropPendingAccount()
{
    if (!pendingAccount_)
        return;
    const QString token = pendingAccount_->refreshToken;
    pendingAccount_.reset();
    pendingAccountEmail_.clear();
    revokeRefreshToken(token);
    Q_EMIT pendingAccountChanged();
}

void ClipboardGoogleDriveSync::revokeRefreshToken(const QString& token)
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
    // Nobody waits for the answer; the token is already forgotten here.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299)
            qCInfo(lcDrive) << "Google did not confirm the revocation of a token; status" << status;
        reply->deleteLater();
    });
}

} // namespace kelmar
