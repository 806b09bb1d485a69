#pragma once

#include "drive/clipboard_drive_activity.h"
#include "drive/clipboard_drive_backup_browser.h"
#include "drive/clipboard_drive_backup_deletion.h"
#include "drive/clipboard_drive_backup_files.h"
#include "drive/clipboard_drive_connection.h"
#include "drive/clipboard_drive_environment.h"
#include "drive/clipboard_drive_sync_round.h"
#include "platform/settings_registry.h"

#include <QObject>
#include <QString>

namespace kelmar {

// The Google Drive backup of the process: it owns its parts and wires them together.
// Views and tests reach the part they use:
// - activity(): the one operation at a time and its status line;
// - connection(): sign-in, account confirmation, tokens, account details, disconnecting;
// - files(): the listed backups, delta files and deletions file, the archive copies;
// - browser(): the opened backup, listing, dated backups and restoring;
// - round(): the sync round and the automatic round after history saves;
// - deletion(): deleting backups and backed-up records.
class ClipboardGoogleDriveSync final : public QObject {
public:
    using Environment = ClipboardDriveEnvironment;

    // The process's backup, made on first use on the GUI thread.
    static ClipboardGoogleDriveSync& shared()
    {
        static auto* backup = new ClipboardGoogleDriveSync(Environment::standard());
        return *backup;
    }

    // Starts the check of the stored connection (off the GUI thread) and returns.
    explicit ClipboardGoogleDriveSync(Environment environment, QObject* parent = nullptr)
        : QObject(parent), environment_(std::move(environment)), connection_(environment_, activity_),
          files_(environment_, connection_), browser_(environment_, activity_, connection_, files_),
          round_(environment_, activity_, connection_, files_, browser_),
          deletion_(environment_, activity_, connection_, files_, browser_, round_)
    {
    }

    const Environment& environment() const { return environment_; }
    ClipboardDriveActivity& activity() { return activity_; }
    ClipboardDriveConnection& connection() { return connection_; }
    ClipboardDriveBackupFiles& files() { return files_; }
    ClipboardDriveBackupBrowser& browser() { return browser_; }
    ClipboardDriveSyncRound& round() { return round_; }
    ClipboardDriveBackupDeletion& deletion() { return deletion_; }

private:
    // Each part refers only to parts declared before it, which outlive it.
    const Environment environment_;
    ClipboardDriveActivity activity_;
    ClipboardDriveConnection connection_;
    ClipboardDriveBackupFiles files_;
    ClipboardDriveBackupBrowser browser_;
    ClipboardDriveSyncRound round_;
    ClipboardDriveBackupDeletion deletion_;
};

} // namespace kelmar
