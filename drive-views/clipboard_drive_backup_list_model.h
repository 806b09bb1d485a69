#pragma once

#include "drive/clipboard_drive_backup.h"

#include <QAbstractListModel>
#include <QList>

namespace kelmar {

// The backups found on Google Drive as a list, in the engine's order: each row's title
// (the backup title rule) and its "Updated: … · size" caption.
class ClipboardDriveBackupListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DetailRole, // "Updated: %@ · %@", translated template with the verbatim values
    };

    explicit ClipboardDriveBackupListModel(QObject* parent = nullptr);

    // Replaces the rows when the list differs.
    void setBackups(const QList<ClipboardDriveBackup>& backups);
    const QList<ClipboardDriveBackup>& backups() const { return backups_; }
    const ClipboardDriveBackup& backupAt(int row) const { return backups_.at(row); }

    static QString detail(const ClipboardDriveBackup& backup);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ClipboardDriveBackup> backups_;
};

} // namespace kelmar
