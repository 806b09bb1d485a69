#pragma once

#include "drive/clipboard_drive_environment.h"
#include "drive/drive_file_client.h"
#include "drive/google_drive_about.h"
#include "drive/google_drive_settings.h"
#include "drive/google_oauth.h"
#include "drive/sync_error.h"
#include "platform/expected.h"
#include "platform/settings_registry.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stop_token>

class QNetworkAccessManager;

namespace kelmar {

class ClipboardDriveActivity;
class ClipboardModel;
class OAuthLoopbackListener;

// The connection to the user's Google account: the start-up check of the stored
// connection, the browser sign-in and the confirmation of the account it reached, the
// tokens, the account's details, and disconnecting. The refresh token lives only in the
// keyring, the access token only in memory.
//
// Every Drive operation belongs to the connection it started under: it passes the stop
// token it was given at its start (stopToken()), which disconnecting and switching
// accounts stop, and its requests end with it.
class ClipboardDriveConnection final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY accountEmailChanged)
    Q_PROPERTY(QString pendingAccountEmail READ pendingAccountEmail NOTIFY pendingAccountChanged)
    Q_PROPERTY(qint64 backupStorageBytes READ backupStorageBytes NOTIFY backupStorageBytesChanged)

public:
    static inline const QString keychainService = QStringLiteral("com.kelmar.clipboard.google-drive");
    static inline const QString keychainAccount = QStringLiteral("refresh-token");

    // Starts the check of the stored connection (off the GUI thread) and returns.
    ClipboardDriveConnection(const ClipboardDriveEnvironment& environment, ClipboardDriveActivity& activity,
                             QObject* parent = nullptr);
    ~ClipboardDriveConnection() override;

    bool isConnected() const { return isConnected_; }
    // True until the stored connection has been read at start (storedConnectionChecked()).
    bool isCheckingStoredConnection() const { return checkingStoredConnection_; }
    const QString& accountEmail() const { return accountEmail_; }
    // Storage the Google account uses in Drive as a whole.
    qint64 backupStorageBytes() const { return backupStorageBytes_; }
    // The e-mail address of the account waiting for confirmation; empty when none waits.
    const QString& pendingAccountEmail() const { return pendingAccountEmail_; }

    // Starts a browser sign-in unless an operation runs; returns at once. It ends with
    // the account waiting for the user's confirmation (pendingAccountEmail); a sign-in
    // still waiting for it is given up first.
    void connectAccount(ClipboardModel* model = nullptr);

    // Confirming the account a browser sign-in reached (clipboard_drive_account_confirmation.cpp).
    // Another local process that saw the consent address can answer the redirect with its
    // own account's code, so until the user confirms the address shown nothing of the
    // history is sent and no token is stored.
    //
    // Keeps the waiting account's refresh token in the keyring and connects; with the
    // history the sign-in was started with, a first sync round follows
    // (firstRoundRequested).
    void confirmAccount();
    // Forgets the waiting account's tokens and gives its refresh token back to Google; an
    // earlier connection stays as it was.
    void declineAccount();
    // Forgets the connection: the tokens, the account details and the keyring item, and
    // gives the refresh token back to Google. Every operation of the account ends: what
    // it read is not merged into the history and its outcome is not shown. A sign-in
    // waiting for the browser ends through its failure path; an account waiting for
    // confirmation is declined. All of that is done on return ("Not connected"); the
    // keyring item is removed on the keyring's own thread, which a stalled keyring may keep
    // waiting. Should the keyring keep the token, that is recorded and shown, and the next
    // start finds it (a later disconnect removes it).
    void disconnect();

    // Loads the account's e-mail address and Drive usage; never fails (empties them).
    // The first belongs to the current connection, the second to the operation `stop`
    // is the token of.
    QCoro::Task<void> loadAccountIdentity();
    QCoro::Task<void> loadAccountIdentity(std::stop_token stop);

    // A token with at least a minute left, renewed through the refresh token if needed.
    QCoro::Task<Expected<QString, SyncError>> validAccessToken();
    // A token renewed now through the refresh token (Drive refused the current one).
    QCoro::Task<Expected<QString, SyncError>> renewedAccessToken();

    // The stop token of the current connection: an operation takes it when it starts
    // and hands it to every step, so that once the connection ends it makes no request,
    // merges nothing and shows nothing.
    std::stop_token stopToken() const { return connection_.get_token(); }
    // A Drive client bound to the current settings and the connected account's tokens
    // for an operation. A client made for an operation of an earlier connection (its
    // stop token was stopped by a disconnect or an account switch) sends nothing: it
    // never uses the tokens of the account connected since.
    DriveFileClient driveClient(std::stop_token operation);

    GoogleDriveSettings settings() const;

Q_SIGNALS:
    void isConnectedChanged();
    void storedConnectionChecked();
    void accountEmailChanged();
    void backupStorageBytesChanged();
    void pendingAccountChanged();
    // The connection's operations were ended (disconnecting, switching accounts).
    void connectionEnded();
    // What was kept for the account that was connected must go: after a switch to
    // another account what is in memory, after disconnecting the disk copies too.
    void accountLeft(bool disconnected);
    // A confirmed account is connected; its first sync round runs with this history.
    void firstRoundRequested(kelmar::ClipboardModel* history);
    // The browser wait ended (callback, time-out or cancellation); internal.
    void signInWaitEnded();
    // A sign-in ended: connected to a confirmed account, or not (failed, declined).
    void signInFinished(bool succeeded);
    // The browser answered the sign-in: the user comes back from it to the question about
    // the account, so the program's windows should come forward.
    void userReturnedFromBrowser();

private:
    struct PendingAccount;
    QCoro::Task<void> runSignIn(QPointer<ClipboardModel> model);
    QCoro::Task<Expected<TokenResponse, SyncError>> authorizeWithPKCE(GoogleDriveSettings settings);
    QCoro::Task<Expected<OAuthCallback, SyncError>> waitForOAuthCallback();
    void endOAuthWait(Expected<OAuthCallback, SyncError> result);
    QCoro::Task<Expected<TokenResponse, SyncError>> tokenRequest(QUrl endpoint, QByteArray body);
    QCoro::Task<Expected<void, SyncError>> refreshAccessToken();
    // Keeps a refresh token in the keyring, on the keyring's thread.
    QCoro::Task<Expected<void, SyncError>> saveRefreshToken(QString token);
    // Removes the kept refresh token on the keyring's thread and records the outcome.
    void forgetStoredToken();
    // A keyring change of the token was asked for; its number in the order of changes.
    quint64 noteTokenChange();
    void startStoredConnectionCheck();
    void finishStoredConnectionCheck(const std::optional<QString>& token);
    // Records whether a token may be in the keyring (Settings::googleDriveTokenStored).
    void recordTokenStored(bool stored);
    // The account a fresh access token belongs to, from Drive's "about".
    QCoro::Task<Expected<GoogleDriveAbout, SyncError>> pendingAccountIdentity(QString accessToken);
    // Forgets the account waiting for confirmation, revoking its refresh token.
    void dropPendingAccount();
    // Gives a refresh token back to Google; failures are only logged.
    void revokeRefreshToken(const QString& token);
    // Connects the confirmed account once the operation under way has ended, then asks
    // for its first round (clipboard_drive_account_confirmation.cpp).
    QCoro::Task<void> switchToAccount(PendingAccount account);
    // Ends every operation of the connected account: their requests are ended, their
    // clients send nothing more, and what they read is not merged (disconnecting and
    // switching accounts).
    void endConnection();
    // Ends every Drive and token request in flight: their operations end at once
    // instead of finishing for an account that is gone.
    void abortOutstandingRequests();

    void setConnected(bool value);
    void setAccountEmail(const QString& value);
    void setBackupStorageBytes(qint64 value);

    const ClipboardDriveEnvironment& environment_;
    ClipboardDriveActivity& activity_;
    QNetworkAccessManager* session_ = nullptr;
    OAuthLoopbackListener* listener_ = nullptr;
    QTimer signInTimeout_;
    bool waitingForBrowser_ = false;
    std::optional<Expected<OAuthCallback, SyncError>> waitResult_;

    // A signed-in account the user has not confirmed yet: its tokens live only here.
    struct PendingAccount final {
        GoogleDriveAbout about;
        QString refreshToken;
        QString accessToken;
        QDateTime accessTokenExpiresAt;
        QPointer<ClipboardModel> model; // the history of the first round, if any
    };
    std::optional<PendingAccount> pendingAccount_;
    QString pendingAccountEmail_;

    bool isConnected_ = false;
    bool checkingStoredConnection_ = true;
    // A token was kept or removed while the start-up check ran: its answer is out of date.
    bool tokenChangedDuringCheck_ = false;
    // Keyring changes of the token asked for so far: a removal whose answer comes after a
    // later change no longer decides what is recorded.
    quint64 tokenChanges_ = 0;
    // Every keyring call for the token runs here, off the GUI thread (the keyring's
    // service may keep a call waiting for half a minute), one at a time in the order
    // asked: the start-up read, then a removal, then a new sign-in's token.
    QThreadPool keyring_;
    QString accountEmail_;
    qint64 backupStorageBytes_ = 0;
    // Stopped when the connection ends (disconnecting, switching accounts).
    std::stop_source connection_;
    // A confirmed account waits for the operation under way to end.
    bool switchingAccount_ = false;
    std::optional<QString> refreshToken_;
    std::optional<QString> accessToken_;
    QDateTime accessTokenExpiresAt_;
};

} // namespace kelmar
