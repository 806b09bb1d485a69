#pragma once

#include "drive/clipboard_drive_archive_cache.h"
#include "drive/clipboard_drive_delta_files.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "drive/drive_file_client.h"
#include "drive/google_drive_about.h"
#include "drive/google_drive_settings.h"
#include "drive/google_oauth.h"
#include "drive/sync_error.h"
#include "history/clipboard_sync_scheduler.h"
#include "history/cloud_clipboard_archive.h"
#include "platform/expected.h"
#include "platform/settings_registry.h"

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
#include <stop_token>
#include <vector>

class QNetworkAccessManager;

namespace kelmar {

class ClipboardModel;
class Keychain;
class OAuthLoopbackListener;
class UserDefaults;

// The archive this process last downloaded, opened or wrote, with the Drive file
// revision it belongs to.
struct CachedDriveArchive final {
    ClipboardDriveBackup file;
    CloudClipboardArchive archive;
};

// The one engine of the Google Drive backup: the connection to the user's Google
// account, its tokens and the published state that views show. The refresh token lives
// only in the keyring, the access token only in memory.
//
// Its operations live in files of their own: sign-in and tokens here, the sync round in
// clipboard_drive_sync_round.cpp, the delta files, archive cache and published backup
// state in clipboard_google_drive_sync_state.cpp.
class ClipboardGoogleDriveSync final : public QObject, public ClipboardSyncScheduler {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY accountEmailChanged)
    Q_PROPERTY(QString pendingAccountEmail READ pendingAccountEmail NOTIFY pendingAccountChanged)
    Q_PROPERTY(qint64 backupStorageBytes READ backupStorageBytes NOTIFY backupStorageBytesChanged)
    Q_PROPERTY(qint64 deltaStorageBytes READ deltaStorageBytes NOTIFY deltaStorageBytesChanged)
    Q_PROPERTY(int duplicateCount READ duplicateCount NOTIFY duplicateCountChanged)
    Q_PROPERTY(QList<kelmar::ClipboardDriveBackup> backups READ backups NOTIFY backupsChanged)
    Q_PROPERTY(std::optional<kelmar::ClipboardDriveBackup> selectedBackup READ selectedBackup NOTIFY selectedBackupChanged)
    Q_PROPERTY(std::vector<kelmar::CloudClipboardRecord> previewRecords READ previewRecords NOTIFY previewRecordsChanged)

public:
    // What the engine uses of its surroundings; tests replace the keyring and the browser.
    struct Environment final {
        UserDefaults* defaults = nullptr;
        std::shared_ptr<Keychain> keychain;
        // Opens an address in the desktop's default browser; false when it could not.
        std::function<bool(const QUrl&)> openBrowser;
        int signInTimeoutMilliseconds = 5 * 60 * 1000;
        // The wait between the last history save and the automatic sync round.
        int automaticSyncDelayMilliseconds = 4000;
        // Where downloaded archives are kept; empty means the standard folder.
        QString archiveCacheFolder;
        // A delta round that leaves more item delta files than this on Drive folds them
        // into the main archive: each one is a request for every listing page and every
        // restore on another computer, while a fold rewrites the whole main archive.
        int deltaFoldThreshold = 500;

        static Environment standard();
    };

    // Backup settings in the user defaults.
    // Whether a sign-in token may be in the keyring: written with every token kept and
    // every disconnection, so a start without an account does not ask the keyring.

    static inline const QString keychainService = QStringLiteral("com.kelmar.clipboard.google-drive");
    static inline const QString keychainAccount = QStringLiteral("refresh-token");

    // The process's engine, made on first use on the GUI thread.
    static ClipboardGoogleDriveSync& shared();

    // Starts the check of the stored connection (off the GUI thread) and returns.
    explicit ClipboardGoogleDriveSync(Environment environment, QObject* parent = nullptr);
    ~ClipboardGoogleDriveSync() override;

    bool isConnected() const { return isConnected_; }
    // True until the stored connection has been read at start (storedConnectionChecked()).
    bool isCheckingStoredConnection() const { return checkingStoredConnection_; }
    const QString& status() const { return status_; }
    bool isSyncing() const { return isSyncing_; }
    const QString& accountEmail() const { return accountEmail_; }
    qint64 backupStorageBytes() const { return backupStorageBytes_; }
    // Total size of the delta files and the deletions file in the last listing.
    qint64 deltaStorageBytes() const { return deltaStorageBytes_; }
    // How many identical items the last counting operation found.
    int duplicateCount() const { return duplicateCount_; }
    // The archive files (main archive and snapshots) last listed on Drive, newest first.
    const QList<ClipboardDriveBackup>& backups() const { return backups_; }
    // The backup opened on the backup screen, whose records previewRecords shows.
    const std::optional<ClipboardDriveBackup>& selectedBackup() const { return selectedBackup_; }
    const std::vector<CloudClipboardRecord>& previewRecords() const { return previewRecords_; }

    // Backup settings, read afresh at every use through the settings registry (the item
    // limit within its bounds); identical items are skipped unless the duplicates setting
    // holds exactly "Keep separate copies".
    int backupLimit() const;
    bool pinnedOnly() const;
    bool skipDuplicates() const;
    // The three together, as every upload decision reads them.
    ClipboardDriveUploadPolicy uploadPolicy() const;

    // One sync round between the history and the Drive backup; its outcome is the
    // status text. Does nothing when not connected or while an operation runs.
    QCoro::Task<void> syncNow(ClipboardModel& model);
    // Asks for one automatic sync round after a short wait; returns at once. Nothing
    // happens with automatic sync off, without a connection or while an operation runs;
    // a new request during the wait replaces the pending one.
    void scheduleSync(ClipboardModel& model) override;
    // Whether an automatic round is waiting to start.
    bool hasScheduledSync() const;

    // Browsing and restoring backups (clipboard_drive_backup_browsing.cpp). Each reports
    // its outcome in the status line and does nothing while another operation runs,
    // except opening a backup held in a cache and restoring.
    //
    // Uploads the current backup selection as a new dated backup and lists again.
    QCoro::Task<void> saveSnapshot(ClipboardModel& model);
    // Lists the backups, the delta files and the account details again.
    QCoro::Task<void> refreshBackups();
    // Shows a backup's records: from memory, from the disk cache, or downloaded.
    QCoro::Task<void> openBackup(ClipboardDriveBackup backup);
    // Whether delta records of a shown main archive are still being fetched.
    bool isLoadingDeltaRecords() const { return deltaRecordLoads_ > 0; }
    // Whether the backup's revision is the one held in memory.
    bool hasCachedBackup(const ClipboardDriveBackup& backup) const;
    // Brings chosen records back into the history, skipping content it already holds
    // unless identical items are kept.
    QCoro::Task<void> restoreRecords(std::vector<CloudClipboardRecord> records, ClipboardModel& model);
    // The file name of a dated backup: "Kelmar Clipboard Snapshot ", the UTC time to
    // the second, a blank, the first 8 characters of the id, ".json".
    static QString snapshotName(const QDateTime& now, const QUuid& id);

    // Deleting (clipboard_drive_backup_deletion.cpp). Moves a backup to the Drive trash;
    // the main archive takes its delta files, pauses automatic sync and its local cache
    // with it.
    QCoro::Task<void> deleteBackup(ClipboardDriveBackup backup);
    // Removes one record from the shown backup: from the main archive through the
    // deletions file (and from this computer's history), from a dated backup by
    // rewriting it.
    QCoro::Task<void> deleteCloudRecord(CloudClipboardRecord record, ClipboardModel& model);

    // Starts a browser sign-in unless an operation runs; returns at once. It ends with
    // the account waiting for the user's confirmation (pendingAccountEmail); a sign-in
    // still waiting for it is given up first.
    void connectAccount(ClipboardModel* model = nullptr);

    // Confirming the account a browser sign-in reached (clipboard_drive_account_confirmation.cpp).
    // Another local process that saw the consent address can answer the redirect with its
    // own account's code, so until the user confirms the address shown nothing of the
    // history is sent and no token is stored.
    //
    // The e-mail address of the account waiting for confirmation; empty when none waits.
    const QString& pendingAccountEmail() const;
    // Keeps the waiting account's refresh token in the keyring and connects; with the
    // history the sign-in was started with, a first sync round follows.
    void confirmAccount();
    // Forgets the waiting account's tokens and gives its refresh token back to Google; an
    // earlier connection stays as it was.
    void declineAccount();
    // Forgets the connection: the tokens, the account details and the keyring item, and
    // gives the refresh token back to Google. Every operation of the account ends: what
    // it read is not merged into the history and its outcome is not shown. A sign-in
    // waiting for the browser ends through its failure path; an account waiting for
    // confirmation is declined. Should the keyring keep the token, that is recorded and
    // shown, and the next start finds it (a later disconnect removes it).
    void disconnect();
    // Loads the account's e-mail address and Drive usage; never fails (empties them).
    QCoro::Task<void> loadAccountIdentity();

    // A token with at least a minute left, renewed through the refresh token if needed.
    QCoro::Task<Expected<QString, SyncError>> validAccessToken();
    // A token renewed now through the refresh token (Drive refused the current one).
    QCoro::Task<Expected<QString, SyncError>> renewedAccessToken();
    // A Drive client bound to the current settings and the connected account's tokens.
    // A client made for an operation of an earlier connection (its stop token was
    // stopped by a disconnect or an account switch) sends nothing: it never uses the
    // tokens of the account connected since.
    DriveFileClient driveClient();
    DriveFileClient driveClient(std::stop_token operation);

    GoogleDriveSettings settings() const;
    // The delta files, deletions file and delta records known for the connected account.
    ClipboardDriveDeltaFiles& deltaFiles() { return deltaFiles_; }
    // The main archive in memory, as last downloaded, opened or written.
    const std::optional<CachedDriveArchive>& cachedArchive() const { return cachedArchive_; }
    // The sealed disk copies of downloaded archives.
    ClipboardDriveArchiveCache& archiveCache() { return archiveCache_; }
    // Forgets the main archive in memory and on disk (the main backup was deleted).
    void forgetCachedArchives();

    // Delta files and the deletions file, through the engine's Drive client; listing
    // again republishes deltaStorageBytes.
    // Each operation passes the stop token of the connection it started under.
    QCoro::Task<Expected<void, SyncError>> refreshDeltaFiles();
    QCoro::Task<Expected<void, SyncError>> refreshDeltaFiles(std::stop_token stop);
    QCoro::Task<Expected<QSet<QUuid>, SyncError>> loadDeltaDeletedIDs();
    QCoro::Task<Expected<QSet<QUuid>, SyncError>> loadDeltaDeletedIDs(std::stop_token stop);
    QCoro::Task<Expected<void, SyncError>> saveDeltaDeletedIDs(QSet<QUuid> ids);
    QCoro::Task<Expected<void, SyncError>> saveDeltaDeletedIDs(QSet<QUuid> ids, std::stop_token stop);
    // Downloads the delta records not known yet; never fails: trouble becomes the
    // status. When the main archive is shown, the preview and status are updated.
    // Nothing is shown once the connection it started under has ended.
    QCoro::Task<void> loadMissingDeltaRecords();
    QCoro::Task<void> loadMissingDeltaRecords(std::stop_token stop);
    // The given archive's records joined with the known delta records, without the
    // deleted ones, newest first.
    std::vector<CloudClipboardRecord> mergedPreviewRecords(const std::optional<CloudClipboardArchive>& base) const;
    // Decodes and checks an archive off the GUI thread.
    static QCoro::Task<Expected<CloudClipboardArchive, SyncError>> decodeArchiveOffMain(QByteArray bytes);
    // Keeps a sealed disk copy of an archive for the file's revision; never fails.
    QCoro::Task<void> saveCachedArchive(QByteArray bytes, ClipboardDriveBackup file);
    QCoro::Task<std::optional<CloudClipboardArchive>> loadCachedArchive(ClipboardDriveBackup file);

Q_SIGNALS:
    void isConnectedChanged();
    void storedConnectionChecked();
    void statusChanged();
    void isSyncingChanged();
    void accountEmailChanged();
    void backupStorageBytesChanged();
    void deltaStorageBytesChanged();
    void duplicateCountChanged();
    void backupsChanged();
    void selectedBackupChanged();
    void previewRecordsChanged();
    void pendingAccountChanged();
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
    Expected<void, SyncError> saveRefreshToken(const QString& token);
    void startStoredConnectionCheck();
    void finishStoredConnectionCheck(const std::optional<QString>& token);
    // Records whether a token may be in the keyring (Settings::key(Settings::googleDriveTokenStored)).
    void recordTokenStored(bool stored);
    // The account a fresh access token belongs to, from Drive's "about".
    QCoro::Task<Expected<GoogleDriveAbout, SyncError>> pendingAccountIdentity(QString accessToken);
    // Forgets the account waiting for confirmation, revoking its refresh token.
    void dropPendingAccount();
    // Gives a refresh token back to Google; failures are only logged.
    void revokeRefreshToken(const QString& token);
    // Connects the confirmed account once the operation under way has ended, then starts
    // its first round (clipboard_drive_account_confirmation.cpp).
    QCoro::Task<void> switchToAccount(PendingAccount account);
    // Ends every operation of the connected account: their requests are ended, their
    // clients send nothing more, and what they read is not merged (disconnecting and
    // switching accounts).
    void endConnection();
    std::stop_token connectionToken() const { return connection_.get_token(); }
    QCoro::Task<void> loadAccountIdentity(std::stop_token stop);

    void setConnected(bool value);
    void setStatus(const QString& value);
    void setSyncing(bool value);
    void setAccountEmail(const QString& value);
    void setBackupStorageBytes(qint64 value);
    void setDeltaStorageBytes(qint64 value);
    void setDuplicateCount(int value);
    void setBackups(QList<ClipboardDriveBackup> value);
    void setSelectedBackup(std::optional<ClipboardDriveBackup> value);
    void setPreviewRecords(std::vector<CloudClipboardRecord> value);
    // Only while connected: a round still running after disconnecting keeps nothing.
    void setCachedArchive(std::optional<CachedDriveArchive> value);
    // Empties every cache of the connected account and the backups shown for it (a new
    // sign-in, disconnecting).
    void forgetAccountCaches();
    // Ends every Drive and token request in flight (disconnecting): their operations end
    // at once instead of finishing for an account that is gone.
    void abortOutstandingRequests();

    // The sync round and its paths (clipboard_drive_sync_round.cpp); each gives the
    // round's final status text or the failure's description. Every step checks `stop`:
    // a round whose connection ended stops before its next request or merge.
    QCoro::Task<Expected<QString, QString>> runSyncRound(QPointer<ClipboardModel> model, std::stop_token stop);
    QCoro::Task<Expected<QString, QString>> runFullPath(QPointer<ClipboardModel> model,
                                                        std::optional<ClipboardDriveBackup> main, std::stop_token stop);
    QCoro::Task<Expected<QString, QString>> runDeltaPath(QPointer<ClipboardModel> model, ClipboardDriveBackup main,
                                                         std::stop_token stop);
    QCoro::Task<Expected<QString, QString>> runRestorePath(QPointer<ClipboardModel> model, ClipboardDriveBackup main,
                                                           QSet<QUuid> deletions, std::stop_token stop);
    // A backup file downloaded and checked (decoded off the GUI thread), with its bytes;
    // an empty answer counts as an invalid backup.
    struct DownloadedArchive final {
        QByteArray bytes;
        CloudClipboardArchive archive;
    };
    QCoro::Task<Expected<DownloadedArchive, SyncError>> downloadArchive(QString fileID, std::stop_token stop);
    // The identifiers deleted anywhere that this engine knows of: the deletions file
    // (read first when it was not read since connecting) and the main archive's.
    QCoro::Task<QSet<QUuid>> deletedAnywhere(std::stop_token stop);
    // Shows an opened archive: selection, records and status.
    void showArchive(const ClipboardDriveBackup& backup, const CloudClipboardArchive& archive);
    // The main archive of this revision: from memory, from the disk cache, or (when
    // `download` is set) downloaded and cached; nothing when it is in neither cache and
    // may not be downloaded.
    QCoro::Task<Expected<std::optional<CloudClipboardArchive>, SyncError>>
    mainArchiveOf(ClipboardDriveBackup main, bool download, std::stop_token stop);
    // Folds the item delta files into the main archive (clipboard_drive_sync_fold.cpp).
    // The main archive is rewritten only while it is the revision read, and only the
    // delta files whose records are in the archive that stayed on Drive go to the trash.
    // The number of the oldest records the main archive had no room for.
    QCoro::Task<Expected<qint64, SyncError>> foldDeltaFiles(ClipboardDriveBackup main, std::stop_token stop);
    // Merges an archive into the history, then lists the archives again.
    QCoro::Task<Expected<void, QString>> mergeAndListBackups(QPointer<ClipboardModel> model, QByteArray json,
                                                           std::stop_token stop);
    // Lists the archives again and publishes them.
    QCoro::Task<Expected<void, SyncError>> refreshBackupList(std::stop_token stop);

    Environment environment_;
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
    QString status_;
    bool isSyncing_ = false;
    QString accountEmail_;
    qint64 backupStorageBytes_ = 0;
    qint64 deltaStorageBytes_ = 0;
    int duplicateCount_ = 0;
    QList<ClipboardDriveBackup> backups_;
    std::optional<ClipboardDriveBackup> selectedBackup_;
    std::vector<CloudClipboardRecord> previewRecords_;

    int deltaRecordLoads_ = 0;
    QTimer* scheduledSync_ = nullptr;
    QPointer<ClipboardModel> scheduledModel_;
    // Stopped when the connection ends (disconnecting, switching accounts).
    std::stop_source connection_;
    // A confirmed account waits for the operation under way to end.
    bool switchingAccount_ = false;
    std::optional<CachedDriveArchive> cachedArchive_;
    ClipboardDriveArchiveCache archiveCache_;
    ClipboardDriveDeltaFiles deltaFiles_;
    std::optional<QString> refreshToken_;
    std::optional<QString> accessToken_;
    QDateTime accessTokenExpiresAt_;
};

} // namespace kelmar
