/*
 * Presents the Drive backups as a flat Qt list model. setBackups swaps the whole list inside a
 * model reset, and data() derives each row's title and caption on demand from the stored backup
 * through the screen rules and the translation helpers.
 */
#include "drive-views/clipboard_drive_backup_list_model.h"

#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "drive-views/clipboard_backup_screen_rules.h"

namespace kelmar {

ClipboardDriveBackupListModel::ClipboardDriveBackupListModel(QObject* parent) : QAbstractListModel(parent) {}

void ClipboardDriveBackupListModel::setBackups(const QList<ClipboardDriveBackup>& backups)
{
    // An equal list causes no reset, so attached views keep their rows and state across repeated
    // refreshes.
    if (backups == backups_)
        return;
    beginResetModel();
    backups_ = backups;
    endResetModel();
}

QString ClipboardDriveBackupListModel::detail(const ClipboardDriveBackup& backup)
{
    QString updated = backup.modifiedTime ? *backup.modifiedTime : ClipboardL10n::string("Unknown");
    // Right to left, the bidirectional algorithm would reorder the parts of the ISO time
    // ("01T00:00:01Z-01-2026"); isolated left to right, it reads as written.
    if (backup.modifiedTime && ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()) == Qt::RightToLeft)
        updated = QChar(0x2066) + updated + QChar(0x2069);
    // A size that is absent or is no whole number is shown as 0 bytes, because sizeBytes falls
    // back to 0.
    return ClipboardL10n::format("Updated: %@ · %@", updated,
                                 ClipboardBackupScreenRules::byteCount(ClipboardBackupScreenRules::sizeBytes(backup.size)));
}

int ClipboardDriveBackupListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(backups_.size());
}

QVariant ClipboardDriveBackupListModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid indexes and any index with a valid parent, since the flat list has rows only
    // at the top level.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ClipboardDriveBackup& backup = backups_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ClipboardBackupScreenRules::backupTitle(backup.name);
    case Qt::AccessibleDescriptionRole:
    case DetailRole:
        return detail(backup);
    case IdRole:
        return backup.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipboardDriveBackupListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    // Adds the two custom roles under these names beside Qt's default role names, for views that
    // look roles up by name.
    names.insert(IdRole, "backupID");
    names.insert(DetailRole, "detail");
    return names;
}

} // namespace kelmar

#include "moc_clipboard_drive_backup_list_model.cpp"
