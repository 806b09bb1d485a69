// The delta family in the user's Drive folder: per-item delta files and the deletions
// file, each a Drive file name and its content. The input is one or more files separated
// by zero bytes; in each, the first line is the name and the rest the content.
// Properties: content that is not an acceptable backup document is refused, as undecodable
// or as an invalid backup; the preview that joins what was read holds each record once, none that a
// deletions file names, newest first, each as a delta file carried it.

#include "fuzz_support.h"

#include "drive/clipboard_drive_delta_files.h"
#include "history/cloud_clipboard_archive_files.h"

#include <QHash>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>

namespace {

// Runs the decoding task to its end on a local event loop, as the engine's own loop would.
kelmar::Expected<kelmar::CloudClipboardArchive, kelmar::SyncError> decodeAsTheEngineDoes(const QByteArray& content)
{
    using Result = kelmar::Expected<kelmar::CloudClipboardArchive, kelmar::SyncError>;
    std::optional<Result> result;
    auto decoding = kelmar::ClipboardDriveDeltaFiles::decodeArchiveOffGuiThread(content);
    auto run = [&]() -> QCoro::Task<void> { result.emplace(co_await std::move(decoding)); };
    QCoro::waitFor(run());
    return std::move(*result);
}

} // namespace

KELMAR_FUZZ_HARNESS(drive_delta_files)
{
    using namespace kelmar;
    const QString deletionsName = QString::fromUtf8(CloudClipboardArchiveFiles::deletionsFileName);
    ClipboardDriveDeltaFiles family;
    CloudClipboardArchive tombstones;
    QHash<QUuid, CloudClipboardRecord> remembered;

    for (const QByteArray& part : fuzz::inputBytes(data, size).split('\0')) {
        const qsizetype lineEnd = part.indexOf('\n');
        const ClipboardDriveBackup file{QStringLiteral("fuzz"), QString::fromUtf8(part.left(lineEnd < 0 ? part.size() : lineEnd)),
                                        std::nullopt, std::nullopt};
        const QByteArray content = lineEnd < 0 ? QByteArray() : part.mid(lineEnd + 1);
        const auto recordID = ClipboardDriveDeltaFiles::deltaRecordID(file);
        if (file.name != deletionsName && !recordID)
            continue;
        const auto archive = decodeAsTheEngineDoes(content);
        if (!archive) {
            FUZZ_CHECK(archive.error().kind() == SyncError::Kind::decoding
                       || archive.error().kind() == SyncError::Kind::invalidBackup);
            continue;
        }
        FUZZ_CHECK(archive->isValid());
        if (file.name == deletionsName) {
            tombstones.deletedIDs.unite(archive->deletedIDs);
        } else if (!archive->records.empty() && archive->records.front().id == *recordID) {
            family.rememberRecord(archive->records.front());
            remembered.insert(*recordID, archive->records.front());
        }
    }

    const std::vector<CloudClipboardRecord> preview = family.mergedPreviewRecords(tombstones);
    QSet<QUuid> seen;
    for (size_t i = 0; i < preview.size(); ++i) {
        const CloudClipboardRecord& record = preview[i];
        FUZZ_CHECK(!seen.contains(record.id));
        seen.insert(record.id);
        FUZZ_CHECK(!tombstones.deletedIDs.contains(record.id));
        FUZZ_CHECK(remembered.value(record.id) == record);
        if (i > 0)
            FUZZ_CHECK(preview[i - 1].createdAt.secondsSinceReferenceDate >= record.createdAt.secondsSinceReferenceDate);
    }
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it)
        FUZZ_CHECK(seen.contains(it.key()) != tombstones.deletedIDs.contains(it.key()));
    return 0;
}
