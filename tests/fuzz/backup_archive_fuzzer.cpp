// Backup documents downloaded from the user's cloud folder: archives, snapshots, delta
// files and the deletions file, with their records.
// Properties: a decoded document encodes and decodes back to itself, its encoding is
// stable, every accepted record's time is a date, and fingerprints and the newest-first
// order can be taken.

#include "fuzz_support.h"

#include "history/cloud_clipboard_archive.h"

KELMAR_FUZZ_HARNESS(backup_archive)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const auto archive = CloudClipboardArchive::decode(bytes);
    if (!archive) {
        FUZZ_CHECK(!archive.error().description().isEmpty());
        return 0;
    }
    (void)archive->isValid();

    const QByteArray encoded = archive->encoded();
    const auto again = CloudClipboardArchive::decode(encoded);
    FUZZ_CHECK(bool(again));
    FUZZ_CHECK(*again == *archive);
    FUZZ_CHECK(again->encoded() == encoded);

    for (const CloudClipboardRecord& record : archive->records) {
        FUZZ_CHECK(record.fingerprint().size() == 64);
        FUZZ_CHECK(record.createdAt.toDateTime().isValid());
    }
    std::vector<CloudClipboardRecord> sorted = archive->records;
    sortCloudRecordsNewestFirst(sorted);
    FUZZ_CHECK(sorted.size() == archive->records.size());
    for (size_t i = 1; i < sorted.size(); ++i)
        FUZZ_CHECK(!(sorted[i - 1].createdAt < sorted[i].createdAt));
    return 0;
}
