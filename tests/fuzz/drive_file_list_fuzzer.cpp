// One page of a Google Drive file listing, and one file's details, as Drive answers them.
// Properties: a listing that cannot be read is a decoding failure with a sentence for the
// user; a read one has a file for each entry Drive sent, and what the backup engine takes
// from a file's name (the record id of a delta file) names that file again. Details that
// cannot be read are an invalid answer; read ones are the same revision as themselves.

#include "fuzz_support.h"

#include "drive/clipboard_drive_backup.h"
#include "drive/clipboard_drive_delta_files.h"
#include "history/cloud_clipboard_archive_files.h"

#include <nlohmann/json.hpp>

KELMAR_FUZZ_HARNESS(drive_file_list)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const auto revision = DriveFileRevision::decode(bytes);
    if (revision)
        FUZZ_CHECK(revision->isSameRevision(*revision));
    else
        FUZZ_CHECK(revision.error().kind() == SyncError::Kind::invalidServerResponse);
    const auto list = DriveFileList::decode(bytes);
    if (!list) {
        FUZZ_CHECK(list.error().kind() == SyncError::Kind::decoding);
        FUZZ_CHECK(!list.error().description().isEmpty());
        return 0;
    }
    const auto document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
    FUZZ_CHECK(list->files.size() == qsizetype(document.at("files").size()));
    for (const ClipboardDriveBackup& file : list->files) {
        FUZZ_CHECK(ClipboardDriveDeltaFiles::matches(file, file));
        if (const auto id = ClipboardDriveDeltaFiles::deltaRecordID(file)) {
            FUZZ_CHECK(CloudClipboardArchiveFiles::recordIDFromDeltaFileName(CloudClipboardArchiveFiles::deltaFileName(*id)) == id);
        }
        if (isDriveFileID(file.id))
            FUZZ_CHECK(!file.id.contains(QLatin1Char('/')) && !file.id.contains(QLatin1Char('?')) && !file.id.contains(QLatin1Char('%')));
    }
    return 0;
}
