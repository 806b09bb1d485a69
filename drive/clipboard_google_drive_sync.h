#pragma once

#include "drive/clipboard_drive_delta_files.h"
#include "drive/drive_file_client.h"
#include "drive/google_drive_settings.h"
#include "drive/google_oauth.h"
#include "drive/sync_error.h"
#include "platform/expected.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kelmar {

class Keychain;
class OAuthLoopbackListener;
class UserDefaults;

// The one engine of the Google Drive backup: the connection to the user's Google
// account, its tokens and the published state that views show. The refresh token lives
// only in the keyring, the access token only in memory.
class ClipboardGoogleDriveSync final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY accountEmailChanged)
    Q_PROPERTY(qint64 backupStorageBytes READ backupStorageBytes NOTIFY backupStorageBytesChanged)

public:
    // What the engine uses of its surroundings; tests replace the keyring and the browser.
    struct Environment final {
        UserDefaults* defaults = nullptr;
        std::shared_ptr<Keychain> keychain;
        // Opens an address in the desktop's default browser; false when it could not.
        std::function<bool(const QUrl&)> openBrowser;
        int signInTimeoutMilliseconds = 5 * 60 * 1000;

        static Environment standard();
    };

    static inline const QString keychainService = QStringLiteral("com.kelmar.clipboard.google-drive");
    static inline const QString keychainAccount = QStringLiteral("refresh-token");

    // The process's engine, made on first use on the GUI thread.
    static ClipboardGoogleDriveSync& shared();

    // Starts the check of the stored connection (off the GUI thread) and returns.
    explicit ClipboardGoogleDriveSync(Environment environment, QObject* parent = nullptr);
    ~ClipboardGoogleDriveSync() override;

    bool isConnected() const { return isConnected_; }
    const QString& status() const { return status_; }
    bool isSyncing() const { return isSyncing_; }
    const QString& accountEmail() const { return accountEmail_; }
    qint64 backupStorageBytes() const { return backupStorageBytes_; }

    // Starts a browser sign-in unless an operation runs; returns at once.
    void connectAccount();
    // Forgets the connection: the keyring item, the tokens and the account details. A
    // sign-in waiting for the browser ends through its failure path.
    void disconnect();
    // Loads the account's e-mail address and Drive usage; never fails (empties them).
    QCoro::Task<void> loadAccountIdentity();

    // A token with at least a minute left, renewed through the refresh token if needed.
    QCoro::Task<Expected<QString, SyncError>> validAccessToken();
    // A Drive client bound to the current settings and tokens.
    DriveFileClient driveClient();

    GoogleDriveSettings settings() const;
    // The delta files, deletions file and delta records known for the connected account.
    ClipboardDriveDeltaFiles& deltaFiles() { return deltaFiles_; }

Q_SIGNALS:
    void isConnectedChanged();
    void statusChanged();
    void isSyncingChanged();
    void accountEmailChanged();
    void backupStorageBytesChanged();
    // The browser wait ended (callback, time-out or cancellation); internal.
    void signInWaitEnded();
    // A sign-in ended, successfully or not.
    void signInFinished(bool succeeded);

private:
    QCoro::Task<void> runSignIn();
    QCoro::Task<Expected<TokenResponse, SyncError>> authorizeWithPKCE(GoogleDriveSettings settings);
    QCoro::Task<Expected<OAuthCallback, SyncError>> waitForOAuthCallback();
    void endOAuthWait(Expected<OAuthCallback, SyncError> result);
    QCoro::Task<Expected<TokenResponse, SyncError>> tokenRequest(QUrl endpoint, QByteArray body);
    QCoro::Task<Expected<void, SyncError>> refreshAccessToken();
    Expected<void, SyncError> saveRefreshToken(const QString& token);
    void startStoredConnectionCheck();

    void setConnected(bool value);
    void setStatus(const QString& value);
    void setSyncing(bool value);
    void setAccountEmail(const QString& value);
    void setBackupStorageBytes(qint64 value);

    Environment environment_;
    QNetworkAccessManager* session_ = nullptr;
    OAuthLoopbackListener* listener_ = nullptr;
    QTimer signInTimeout_;
    bool waitingForBrowser_ = false;
    std::optional<Expected<OAuthCallback, SyncError>> waitResult_;

    bool isConnected_ = false;
    QString status_;
    bool isSyncing_ = false;
    QString accountEmail_;
    qint64 backupStorageBytes_ = 0;

    ClipboardDriveDeltaFiles deltaFiles_;
    std::optional<QString> refreshToken_;
    std::optional<QString> accessToken_;
    QDateTime accessTokenExpiresAt_;
};

} // namespace kelmar
