#pragma once

#include "drive/clipboard_drive_backup.h"
#include "history/cloud_clipboard_archive.h"

#include <QList>

#include <vector>

namespace kelmar {

// A backup as the user knows it is every live file of one name: the main archive, or one
// dated backup. Shared files are never written over, so while a newer file stands beside
// the one it replaces (until a later reader trashes the older one) a backup has several
// files. They are shown as one backup, opened as one, and deleted together.
namespace ClipboardDriveBackupSets {

// The files of the backup `entry` stands for: every file of its name in `listing`, in
// the listing's order; `entry` itself when the listing does not hold it.
QList<ClipboardDriveBackup> filesOf(const ClipboardDriveBackup& entry, const QList<ClipboardDriveBackup>& listing);

// One entry per backup, in the listing's order (newest first): its newest file, with
// the size of all its files together (a backup of one file is that file).
QList<ClipboardDriveBackup> shownBackups(const QList<ClipboardDriveBackup>& listing);

// What the files of one backup hold together: every record any of them holds (the first
// file's copy when several hold one record) and every tombstone of any of them. A record
// one file deleted stays deleted, whatever the others hold. `archives` is in the files'
// order.
CloudClipboardArchive combined(const std::vector<CloudClipboardArchive>& archives);

} // namespace ClipboardDriveBackupSets

} // namespace kelmar
