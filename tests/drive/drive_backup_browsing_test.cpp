/*
 * Tests the Google Drive backup browser of the clipboard sync engine against a fake Drive server
 * and a simulated machine. Each test gets a fresh fixture with a running engine. Most tests build
 * a main archive plus one dated snapshot with prepareBackups, then list, open, restore from or
 * delete those backups. Drive fetches are told apart from memory or disk-cache hits by counting
 * media downloads in the fake server's request log. The fixture's destructor waits for the engine
 * to go idle and fails the test on any problem the server recorded.
 */
#include "drive/clipboard_google_drive_sync.h"

#include "history/clipboard_model.h"
#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <algorithm>

#include "drive_test_names.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::mainName;
using testing::deletionsName;
using testing::addText;
using testing::previews;

using testing::awaitTask;
using testing::FakeGoogleServer;
using testing::SimulatedMachine;


// Counts regular files under folder, recursing into subdirectories, so a nested cache layout still
// counts. A folder with no files gives 0, which is how the tests tell that the disk archive cache
// is empty.
int cachedFiles(const QString& folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

class DriveBackupBrowsing : public ::testing::Test {
protected:
    // Declared before machine because machine is built from it; members are built in declaration
    // order.
    FakeGoogleServer server;
    SimulatedMachine machine{server, QStringLiteral("desk")};

    // The engine starts here, so every test begins with a running engine. A later startEngine call
    // stands for a restart of the program with nothing held in memory.
    DriveBackupBrowsing() { machine.startEngine(); }
    ~DriveBackupBrowsing() override
    {
        // No request may be left in flight when the engine goes.
        EXPECT_TRUE(testing::waitUntil([&] { return !engine().activity().isSyncing() && !engine().browser().isLoadingDeltaRecords(); }, 10000));
        // Any problems the fake server noticed are joined one per line into the failure message.
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    ClipboardGoogleDriveSync& engine() { return machine.engine(); }

    // Counts only media downloads: GET requests whose query contains alt=media. Listings and
    // uploads are left out. The count covers the whole request log, so tests take a value before
    // an action and compare it afterwards.
    int downloads() const
    {
        int count = 0;
        for (const auto& request : server.requests())
            if (request.method == "GET" && request.query.contains(QStringLiteral("alt=media")))
                ++count;
        return count;
    }

    // Returns the first listed backup whose name is not mainName when snapshot is true, or the one
    // named mainName when it is false. It returns an empty optional if there is no such backup.
    // After prepareBackups the list holds exactly these two, so each call finds one.
    std::optional<ClipboardDriveBackup> listed(bool snapshot) const
    {
        for (const auto& backup : machine_engine().files().backups())
            if ((backup.name != mainName) == snapshot)
                return backup;
        return std::nullopt;
    }
    // Lets the const helper listed reach the engine by casting const away from the fixture's
    // machine.
    ClipboardGoogleDriveSync& machine_engine() const { return const_cast<SimulatedMachine&>(machine).engine(); }

    // A history of three texts, its main archive and one dated backup, listed.
    void prepareBackups(ClipboardModel& model)
    {
        addText(model, QStringLiteral("alpha"));
        addText(model, QStringLiteral("beta"));
        addText(model, QStringLiteral("gamma"));
        // syncNow writes the main archive and saveSnapshot adds a dated file, so the refresh finds
        // 2 backups. An ASSERT failing here returns only from this helper; the calling test goes
        // on running.
        awaitTask(engine().round().syncNow(model));
        awaitTask(engine().browser().saveSnapshot(model));
        ASSERT_EQ(engine().activity().status(), QStringLiteral("Saved backup: 3 items · 0 duplicates skipped"));
        awaitTask(engine().browser().refreshBackups());
        ASSERT_EQ(engine().activity().status(), QStringLiteral("Found 2 Google Drive backups"));
    }
};

TEST_F(DriveBackupBrowsing, SnapshotsAreNamedByTimeAndShortIDAndDuplicatesAreSkipped)
{
    // A fixed UTC time and id give a name built from a prefix, the ISO time ending in Z, the first
    // eight hex digits of the id in upper case, and .json.
    const QDateTime when(QDate(2025, 3, 1), QTime(10, 0, 0), Qt::UTC);
    const QUuid id = QUuid::fromString(QStringLiteral("1a2b3c4d-0000-4000-8000-000000000000"));
    EXPECT_EQ(ClipboardDriveUploadPolicy::snapshotName(when, id),
              QStringLiteral("Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json"));

    ClipboardModel& model = machine.activate();
    addText(model, QStringLiteral("same"));
    // Moves the clock forward 10 seconds so the second item is the newer one.
    machine.now = machine.now.addingSeconds(10);
    // The content bytes match the first item but the preview differs. The snapshot therefore
    // counts it as a duplicate of content and keeps the newest item, whose preview is "same
    // again".
    model.add(ClipboardKind::text, QStringLiteral("same again"), QByteArray("same"), QStringLiteral("txt"));
    awaitTask(engine().browser().saveSnapshot(model));
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Saved backup: 1 items · 1 duplicates skipped"));
    EXPECT_EQ(engine().activity().duplicateCount(), 1);
    // No sync ran, so the only backup is the snapshot, with no main archive.
    ASSERT_EQ(engine().files().backups().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Kelmar Clipboard Snapshot \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ [0-9A-F]{8}\.json$)"))
                    .match(engine().files().backups().front().name)
                    .hasMatch())
        << engine().files().backups().front().name.toStdString();
    // The snapshot is the only live file, so front() is it.
    const auto stored = CloudClipboardArchive::decode(server.liveFiles().front().content);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->records.size(), 1u);
    EXPECT_EQ(stored->records.front().preview, QStringLiteral("same again")) << "the newest of identical items stays";

    // With identical items kept apart, the same two items save as 2 items with 0 skipped.
    machine.engineDefaults().setString(QStringLiteral("clipboard.cloudDuplicates"), QStringLiteral("Keep separate copies"));
    awaitTask(engine().browser().saveSnapshot(model));
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Saved backup: 2 items · 0 duplicates skipped"));
}

TEST_F(DriveBackupBrowsing, BackupsOpenFromDriveThenMemoryThenTheDiskCache)
{
    ClipboardModel& model = machine.activate();
    prepareBackups(model);
    const auto snapshot = listed(true);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(engine().files().hasCachedBackup(*snapshot));

    const int before = downloads();
    // The first open downloads once and fills both the memory and disk caches.
    awaitTask(engine().browser().openBackup(*snapshot));
    EXPECT_EQ(downloads(), before + 1);
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Loaded 3 backed-up items"));
    EXPECT_EQ(engine().browser().selectedBackup(), snapshot);
    EXPECT_EQ(previews(engine().browser().previewRecords()), (QSet<QString>{"alpha", "beta", "gamma"}));
    EXPECT_TRUE(engine().files().hasCachedBackup(*snapshot));

    // The second open is served from memory, so the download count stays unchanged.
    awaitTask(engine().browser().openBackup(*snapshot));
    EXPECT_EQ(downloads(), before + 1) << "held in memory";

    // A fresh start of the program: nothing in memory, the sealed copy on disk.
    machine.engine().files().archiveCache().waitUntilIdle();
    machine.startEngine();
    // The new engine has no listing yet. The count is taken after the refresh so that only
    // openBackup is measured.
    awaitTask(engine().browser().refreshBackups());
    const int afterRestart = downloads();
    awaitTask(engine().browser().openBackup(*listed(true)));
    EXPECT_EQ(downloads(), afterRestart) << "read from the disk cache";
    EXPECT_EQ(engine().browser().previewRecords().size(), 3u);

    // The main archive shows its merged records.
    awaitTask(engine().browser().openBackup(*listed(false)));
    EXPECT_EQ(engine().browser().selectedBackup()->name, mainName);
    EXPECT_EQ(previews(engine().browser().previewRecords()), (QSet<QString>{"alpha", "beta", "gamma"}));
}

TEST_F(DriveBackupBrowsing, WhileBusyOnlyABackupHeldInMemoryOpens)
{
    ClipboardModel& model = machine.activate();
    prepareBackups(model);
    const auto snapshot = listed(true);
    const auto main = listed(false);
    awaitTask(engine().browser().openBackup(*snapshot));
    ASSERT_TRUE(engine().files().hasCachedBackup(*snapshot));
    ASSERT_FALSE(engine().files().hasCachedBackup(*main));
    // Opening the same snapshot from the disk cache is no download either; forget the
    // disk copies so that the main archive needs Drive.
    engine().files().archiveCache().removeAll();
    engine().files().archiveCache().waitUntilIdle();

    // The listing is held back, so the engine stays busy for as long as the test looks.
    server.holdDriveAnswers();
    // The task is kept rather than awaited, so the engine stays busy while the two opens are
    // tried.
    auto refreshing = engine().browser().refreshBackups();
    ASSERT_TRUE(engine().activity().isSyncing());
    const int before = downloads();
    // The main archive is in no cache, so this open does nothing and the snapshot stays selected.
    awaitTask(engine().browser().openBackup(*main));
    EXPECT_EQ(engine().browser().selectedBackup(), snapshot) << "an uncached backup waits for the engine";
    // The snapshot is held in memory, so it opens even while busy, with no new download.
    awaitTask(engine().browser().openBackup(*snapshot));
    EXPECT_EQ(engine().browser().selectedBackup(), snapshot);
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Loaded 3 backed-up items"));
    EXPECT_EQ(downloads(), before);
    // Releasing the held answers and awaiting the refresh lets the destructor's idle check pass.
    server.releaseDriveAnswers();
    awaitTask(std::move(refreshing));
    EXPECT_FALSE(engine().activity().isSyncing());
}

TEST_F(DriveBackupBrowsing, RestoringOneAndAllSkipsContentTheHistoryHolds)
{
    ClipboardModel& model = machine.activate();
    prepareBackups(model);
    awaitTask(engine().browser().openBackup(*listed(true)));
    const std::vector<CloudClipboardRecord> all = engine().browser().previewRecords();

    // The history loses two items; one is restored, then all.
    model.clearAll();
    addText(model, QStringLiteral("alpha"));
    ASSERT_EQ(previews(model), (QSet<QString>{"alpha"}));
    std::vector<CloudClipboardRecord> beta;
    for (const auto& record : all)
        if (record.preview == QStringLiteral("beta"))
            beta.push_back(record);
    awaitTask(engine().browser().restoreRecords(beta, model));
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Restored 1 items · 0 identical items skipped"));
    EXPECT_EQ(previews(model), (QSet<QString>{"alpha", "beta"}));

    // Alpha and beta are already in the history, so both are skipped as identical and only gamma
    // is added: 1 restored, 2 skipped. The duplicate count then reads 2.
    awaitTask(engine().browser().restoreRecords(all, model));
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Restored 1 items · 2 identical items skipped"));
    EXPECT_EQ(previews(model), (QSet<QString>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(engine().activity().duplicateCount(), 2);
}

// Restoring the same record of a deleted item again finds the item the first restore
// brought back and adds none, even with identical items kept; once that item is deleted
// too, a restore brings it back, once.
TEST_F(DriveBackupBrowsing, RestoringTheSameRecordOfADeletedItemAgainAddsNoSecondItem)
{
    ClipboardModel& model = machine.activate();
    // Identical items are kept apart from the start, to show that repeated restores still never
    // duplicate an item.
    machine.engineDefaults().setString(QStringLiteral("clipboard.cloudDuplicates"), QStringLiteral("Keep separate copies"));
    prepareBackups(model);
    awaitTask(engine().browser().openBackup(*listed(true)));
    std::vector<CloudClipboardRecord> beta;
    for (const auto& record : engine().browser().previewRecords())
        if (record.preview == QStringLiteral("beta"))
            beta.push_back(record);
    ASSERT_EQ(beta.size(), 1u);
    // Counts history items whose preview is beta.
    const auto betas = [&model] {
        return std::count_if(model.items().begin(), model.items().end(),
                             [](const ClipboardRecord& item) { return item.preview == QStringLiteral("beta"); });
    };
    // Each of two deletions is followed by two restores. Every restore expects the same status and
    // exactly one beta: the second restore finds the item the first brought back.
    for (int deletion = 0; deletion < 2; ++deletion) {
        model.remove(testing::itemNamed(model, QStringLiteral("beta")));
        ASSERT_EQ(betas(), 0);
        for (int restore = 0; restore < 2; ++restore) {
            SCOPED_TRACE(::testing::Message() << "deletion " << deletion << ", restore " << restore);
            awaitTask(engine().browser().restoreRecords(beta, model));
            EXPECT_EQ(engine().activity().status(), QStringLiteral("Restored 1 items · 0 identical items skipped"));
            EXPECT_EQ(betas(), 1);
            EXPECT_EQ(previews(model), (QSet<QString>{"alpha", "beta", "gamma"}));
        }
    }
}

TEST_F(DriveBackupBrowsing, DeletingTheMainArchivePausesSyncAndDropsItsDeltasAndLocalCopies)
{
    ClipboardModel& model = machine.activate();
    prepareBackups(model);
    // A delta file next to the main archive.
    machine.now = Timestamp::fromUnixSeconds(1767225600.0 + 30 * 86400.0);
    addText(model, QStringLiteral("delta"));
    awaitTask(engine().round().syncNow(model));
    awaitTask(engine().browser().refreshBackups());
    ASSERT_GE(engine().files().deltaFiles().deltaFiles().size(), 1);
    const auto snapshot = listed(true);
    const auto main = listed(false);
    awaitTask(engine().browser().openBackup(*snapshot));
    engine().files().archiveCache().waitUntilIdle();
    // Opening the snapshot left at least one file in the disk archive cache.
    ASSERT_GT(cachedFiles(machine.archiveCacheFolder()), 0);

    // The main archive goes with its deltas; the shown snapshot stays shown.
    awaitTask(engine().deletion().deleteBackup(*main));
    EXPECT_EQ(engine().activity().status(),
              QStringLiteral("Backup moved to Google Drive Trash. Auto sync is paused; local history is kept."));
    EXPECT_EQ(machine.engineDefaults().boolValue(QStringLiteral("clipboard.autoSync")), false);
    for (const auto& file : server.liveFiles())
        EXPECT_NE(file.name, mainName) << "only the snapshot stays on Drive";
    EXPECT_EQ(server.liveFiles().size(), 1);
    EXPECT_TRUE(engine().files().deltaFiles().deltaFiles().isEmpty());
    EXPECT_EQ(engine().files().deltaStorageBytes(), 0);
    engine().files().archiveCache().waitUntilIdle();
    EXPECT_EQ(cachedFiles(machine.archiveCacheFolder()), 0) << "the local archive cache is gone";
    EXPECT_FALSE(engine().files().cachedArchive());
    EXPECT_EQ(engine().files().backups().size(), 1);
    EXPECT_EQ(engine().browser().selectedBackup(), snapshot);
    EXPECT_EQ(model.items().size(), 4u) << "the local history is kept";

    // Deleting the shown snapshot clears the selection.
    awaitTask(engine().deletion().deleteBackup(*snapshot));
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Backup moved to Google Drive Trash"));
    EXPECT_FALSE(engine().browser().selectedBackup());
    EXPECT_TRUE(engine().browser().previewRecords().empty());
    EXPECT_TRUE(engine().files().backups().isEmpty());
    EXPECT_TRUE(server.liveFiles().isEmpty());

    // The next Drive request fails with 500. Deleting the already-trashed snapshot then reports a
    // failed delete and leaves the engine not syncing.
    server.failNextDriveRequest(500, R"({"error":{"message":"backend"}})");
    awaitTask(engine().deletion().deleteBackup(*snapshot));
    EXPECT_TRUE(engine().activity().status().startsWith(QStringLiteral("Delete failed: "))) << engine().activity().status().toStdString();
    EXPECT_FALSE(engine().activity().isSyncing());
}

TEST_F(DriveBackupBrowsing, AnItemDeletedFromASnapshotNeverComesBackFromACache)
{
    ClipboardModel& model = machine.activate();
    prepareBackups(model);
    const auto snapshot = listed(true);
    awaitTask(engine().browser().openBackup(*snapshot));
    CloudClipboardRecord beta;
    for (const auto& record : engine().browser().previewRecords())
        if (record.preview == QStringLiteral("beta"))
            beta = record;

    // Deleting from a dated snapshot changes only that backup's records; the local history keeps
    // all three items.
    awaitTask(engine().deletion().deleteCloudRecord(beta, model));
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));
    EXPECT_EQ(previews(engine().browser().previewRecords()), (QSet<QString>{"alpha", "gamma"}));
    EXPECT_EQ(model.items().size(), 3u) << "a dated backup's deletion leaves the history alone";
    // On Drive the dated backup is every live file of its name: the one read stays as it
    // was (never written over), and a new one beside it holds the rest and the tombstone.
    ASSERT_EQ(testing::liveFilesStartingWith(server, snapshot->name).size(), 2u);
    for (const auto& file : testing::liveFilesStartingWith(server, snapshot->name)) {
        const auto stored = CloudClipboardArchive::decode(file.content);
        ASSERT_TRUE(stored);
        // The file with the listed id is the revision that was read; every other file of that name
        // is the new one holding the tombstone.
        if (file.id == snapshot->id) {
            EXPECT_EQ(previews(stored->records), (QSet<QString>{"alpha", "beta", "gamma"}));
        } else {
            EXPECT_EQ(previews(stored->records), (QSet<QString>{"alpha", "gamma"}));
            EXPECT_TRUE(stored->deletedIDs.contains(beta.id));
        }
    }
    // The cached archive is cleared after the rewrite.
    EXPECT_FALSE(engine().files().cachedArchive());
    EXPECT_EQ(listed(true), snapshot) << "the list keeps the earlier revision until it is loaded again";

    // Opening the listed (earlier) revision again: the disk copy holds the rewrite.
    const int before = downloads();
    // The listed id is the earlier revision, yet no download happens and the rewritten records
    // show.
    awaitTask(engine().browser().openBackup(*snapshot));
    EXPECT_EQ(downloads(), before);
    EXPECT_EQ(previews(engine().browser().previewRecords()), (QSet<QString>{"alpha", "gamma"}));
    // And after a restart of the program.
    engine().files().archiveCache().waitUntilIdle();
    // After a restart only the disk copy can supply the rewrite, and beta stays hidden.
    machine.startEngine();
    awaitTask(engine().browser().openBackup(*snapshot));
    EXPECT_EQ(previews(engine().browser().previewRecords()), (QSet<QString>{"alpha", "gamma"}));
}

TEST_F(DriveBackupBrowsing, AnItemDeletedFromTheMainBackupLeavesThisComputerToo)
{
    ClipboardModel& model = machine.activate();
    prepareBackups(model);
    awaitTask(engine().browser().openBackup(*listed(false)));
    CloudClipboardRecord gamma;
    for (const auto& record : engine().browser().previewRecords())
        if (record.preview == QStringLiteral("gamma"))
            gamma = record;

    // Deleting from the main archive also removes the item from the history. It records the id
    // among the model's deleted ids and writes the id into the deletions file on Drive.
    awaitTask(engine().deletion().deleteCloudRecord(gamma, model));
    EXPECT_EQ(engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));
    EXPECT_EQ(previews(engine().browser().previewRecords()), (QSet<QString>{"alpha", "beta"}));
    EXPECT_EQ(previews(model), (QSet<QString>{"alpha", "beta"})) << "carried to this machine";
    EXPECT_EQ(model.deletedRecordIDs().count(gamma.id), 1u);
    std::optional<CloudClipboardArchive> deletions;
    // The deletions file is found by name; its decoded content is dereferenced directly.
    for (const auto& file : server.liveFiles())
        if (file.name == deletionsName)
            deletions = *CloudClipboardArchive::decode(file.content);
    ASSERT_TRUE(deletions);
    EXPECT_TRUE(deletions->deletedIDs.contains(gamma.id));

    // Reopening the main archive from memory keeps it hidden.
    awaitTask(engine().browser().openBackup(*listed(false)));
    EXPECT_EQ(previews(engine().browser().previewRecords()), (QSet<QString>{"alpha", "beta"}));

    // With nothing shown the deletion does nothing.
    awaitTask(engine().deletion().deleteBackup(*listed(true)));
    awaitTask(engine().deletion().deleteBackup(*listed(false)));
    const QString status = engine().activity().status();
    awaitTask(engine().deletion().deleteCloudRecord(gamma, model));
    EXPECT_EQ(engine().activity().status(), status);
}

} // namespace
} // namespace kelmar
