#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_upload_policy.h"
#include "history/cloud_clipboard_record.h"
#include "platform/settings_registry.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

class QProgressBar;
class QPushButton;

namespace kelmar {

class ClipboardBackupRecordsModel;
class ClipboardBackupRecordsView;
class ClipboardDriveBackupListModel;
class ClipboardDriveBackupRowsView;
class ClipboardGoogleDriveSync;
class ClipboardModel;
class ClipboardSwitch;

// The Google Drive backup screen inside the account settings: the connected Google
// account and its storage figures, the backup options (pinned items only, items per
// backup with a custom count, what to do with identical items), sync and dated backup by
// hand with the engine's status line, and below them the backups on Drive with the items
// of the opened one (search, preview, restore, delete). It keeps only view state; what it
// shows is the engine's published state and three settings the engine also reads.
class ClipboardGoogleBackupSettings final : public QWidget {
    Q_OBJECT

public:
    static inline const QString skipIdentical = QString::fromLatin1(Settings::cloudDuplicatesChoices[0]);
    static inline const QString keepSeparate = QString::fromLatin1(Settings::cloudDuplicatesChoices[1]);
    static constexpr int limitFallback = Settings::cloudLimit.fallback;

    explicit ClipboardGoogleBackupSettings(ClipboardModel& model, QWidget* parent = nullptr);
    ClipboardGoogleBackupSettings(ClipboardModel& model, ClipboardGoogleDriveSync& drive, QWidget* parent = nullptr);
    ~ClipboardGoogleBackupSettings() override;

    // The stored settings as the engine reads them (the limit within its bounds).
    int limit() const;
    QString duplicates() const;
    bool pinnedOnly() const;

    // What the items-per-backup picker does when an entry is chosen (a preset, or the
    // "Custom" tag -1).
    void chooseLimit(int tag);
    // "Apply Custom Limit".
    void applyCustomLimit();
    // The English text of the custom-limit error; empty when none shows.
    const QString& limitError() const { return limitError_; }
    // The value of "Items included in next backup".
    QString nextBackupCountText() const;
    // The records the opened backup's list shows for the current search.
    std::vector<CloudClipboardRecord> filteredRecords() const;
    const std::optional<ClipboardDriveBackup>& pendingFile() const { return pendingFile_; }
    const std::optional<CloudClipboardRecord>& pendingRecord() const { return pendingRecord_; }
    // The open confirmation, if any.
    QMessageBox* confirmation() const { return confirmation_; }

    // Controls, for tests and the screenshots.
    QComboBox* limitPicker() const { return limitPicker_; }
    QComboBox* duplicatesPicker() const { return duplicatesPicker_; }
    QLineEdit* customLimitField() const { return customLimit_; }
    QPushButton* applyCustomLimitButton() const { return applyCustom_; }
    QLabel* limitErrorLabel() const { return limitErrorLabel_; }
    QLabel* nextBackupCountLabel() const { return nextCount_; }
    QLabel* noPinnedItemsCaption() const { return noPinned_; }
    ClipboardSwitch* pinnedOnlySwitch() const { return pinnedOnly_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* openedTitle() const { return openedTitle_; }
    QLabel* openedCount() const { return openedCount_; }
    QPushButton* restoreAllButton() const { return restoreAll_; }
    QLabel* emptyBackupsText() const { return emptyBackups_; }
    QLabel* statusLine() const { return statusLine_; }
    QPushButton* syncNowButton() const { return syncNow_; }
    QPushButton* saveSnapshotButton() const { return saveSnapshot_; }
    QPushButton* refreshBackupsButton() const { return refreshBackups_; }
    ClipboardDriveBackupRowsView* backupRows() const { return rows_; }
    ClipboardBackupRecordsView* recordCards() const { return cards_; }
    ClipboardBackupRecordsModel* recordsModel() const { return records_; }
    QWidget* openedBackup() const { return opened_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    QWidget* buildAccountBox();
    QWidget* buildOptions();
    QWidget* buildHistory();
    void refresh();
    void refreshAccount();
    void refreshCount();
    void refreshLimitPicker();
    void refreshBackups();
    void scheduleRefresh();
    // The upload rule as the stored settings describe it.
    ClipboardDriveUploadPolicy uploadPolicy() const;
    qsizetype eligibleCount() const;
    void askToDeleteBackup(int row);
    void askToDeleteRecord(const QUuid& id);
    void confirm(const QString& title, const QString& message, const QString& action, std::function<void()> onConfirm,
                 std::function<void()> onEnd);
    void restore(std::vector<CloudClipboardRecord> records);

    ClipboardModel& model_;
    QPointer<ClipboardGoogleDriveSync> drive_;

    QString limitError_;
    bool refreshPending_ = false;
    bool recordsChanged_ = false;
    std::optional<ClipboardDriveBackup> pendingFile_;
    std::optional<CloudClipboardRecord> pendingRecord_;

    QWidget* connectedBox_ = nullptr;
    QPushButton* addAccount_ = nullptr;
    QLabel* accountEmail_ = nullptr;
    QLabel* storageUsed_ = nullptr;
    QLabel* backupFiles_ = nullptr;
    QList<QPushButton*> accountButtons_;
    ClipboardSwitch* pinnedOnly_ = nullptr;
    QComboBox* limitPicker_ = nullptr;
    QLineEdit* customLimit_ = nullptr;
    QPushButton* applyCustom_ = nullptr;
    QLabel* limitErrorLabel_ = nullptr;
    QLabel* nextCount_ = nullptr;
    QLabel* noPinned_ = nullptr;
    QComboBox* duplicatesPicker_ = nullptr;
    QWidget* actionRow_ = nullptr;
    QPushButton* syncNow_ = nullptr;
    QPushButton* saveSnapshot_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* historySymbol_ = nullptr;
    QPushButton* refreshBackups_ = nullptr;
    QLabel* emptyBackups_ = nullptr;
    ClipboardDriveBackupListModel* backups_ = nullptr;
    ClipboardDriveBackupRowsView* rows_ = nullptr;
    QWidget* opened_ = nullptr;
    QLabel* openedTitle_ = nullptr;
    QLabel* openedCount_ = nullptr;
    QPushButton* restoreAll_ = nullptr;
    QLineEdit* search_ = nullptr;
    ClipboardBackupRecordsModel* records_ = nullptr;
    ClipboardBackupRecordsView* cards_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace kelmar
