#pragma once

#include "drive/clipboard_drive_backup.h"
#include "drive/drive_file_client.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

// A deletion from a dated backup writes a new file beside the old ones, naming the files
// it read. Its upload may land after the program that sent it hung up, even after another
// computer deleted the whole backup: it then stands alone, with records deleted from the
// backup since. Readers ask the files it names to tell such a file from a live one.
namespace ClipboardDriveBackupSources {

// True when every source is in the trash and one of them went with its whole backup
// (files a newer one held go to the trash unmarked). A source Drive cannot tell about
// (emptied from the trash, or the question failed) keeps the file: nothing is dropped on
// a guess.
QCoro::Task<bool> outlivedItsBackup(DriveFileClient& client, QStringList sources);

// One listed file as Drive holds it now: nothing when it went to the trash,
// or when it outlived its backup (it follows the backup to the trash then, best effort).
QCoro::Task<Expected<std::optional<DriveFileRevision>, SyncError>> currentFile(DriveFileClient& client, QString fileID);

} // namespace ClipboardDriveBackupSources

} // namespace kelmar
