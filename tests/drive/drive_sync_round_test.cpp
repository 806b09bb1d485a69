/*
 * These tests run ClipboardGoogleDriveSync engines against a FakeGoogleServer, through
 * SimulatedMachine objects that each hold a model, a clock and an engine, and check what each sync
 * round, restore and browse leaves on the fake Drive and in the history. The DriveSyncRound
 * fixture starts two machines on one server and counts uploads and media downloads from the
 * server's request log. Its destructor fails the test on any problem the server recorded. Tests
 * set a machine's now before adding items, so item times fall relative to the modification times
 * the fake Drive gives, and they hide a main archive's modification time to force a full round.
 * The parameterised suite and the last test make listings lag, trash files through a second
 * DriveFileClient, and check that no reader downloads the trashed file.
 */
#include "drive/clipboard_google_drive_sync.h"
#include "drive/drive_file_client.h"

#include "history/clipboard_model.h"
#include "history/clipboard_secure_storage.h"
#include "history/clipboard_sync_scheduler.h"
#include "history/cloud_clipboard_archive_files.h"
#include "platform/uuid_text.h"
#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/qstring_printer.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include "drive_test_names.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::mainName;
using testing::deletionsName;
using testing::addText;
using testing::itemNamed;
using testing::previews;

using testing::awaitTask;
using testing::FakeGoogleServer;
using testing::SimulatedMachine;

// This is the reason shown after "Sync failed: " when the merged archive would break the
// 10,000-item limit.
const QString invalidText = QStringLiteral("This clipboard backup is invalid or exceeds the supported 10,000 items.");
// After the first round the machines' clocks move past every modification time the
// fake Drive gives, so new items count as newer than the main archive.
const Timestamp afterFirstRound = Timestamp::fromUnixSeconds(1767225600.0 + 30 * 86400.0);

// Files are matched on the exact name, in the order liveFiles gives them. Drive allows several
// files with one name, so more than one can match, as with the two main archives expected later.
std::vector<FakeGoogleServer::File> liveNamed(const FakeGoogleServer& server, const QString& name)
{
    std::vector<FakeGoogleServer::File> found;
    for (const auto& file : server.liveFiles())
        if (file.name == name)
            found.push_back(file);
    return found;
}

// Delta (item) files are found only by their name prefix.
std::vector<FakeGoogleServer::File> itemFiles(const FakeGoogleServer& server)
{
    return testing::liveFilesStartingWith(server, QStringLiteral("Kelmar Clipboard Item "));
}

class DriveSyncRound : public ::testing::Test {
protected:
    FakeGoogleServer server;
    SimulatedMachine first{server, QStringLiteral("first")};
    SimulatedMachine second{server, QStringLiteral("second")};

    DriveSyncRound()
    {
        first.startEngine();
        second.startEngine();
    }

    // This runs after every test, so any request the fake server flagged fails that test even when
    // its own checks passed.
    ~DriveSyncRound() override
    {
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    static void sync(SimulatedMachine& machine) { awaitTask(machine.engine().round().syncNow(machine.model())); }

    // Only requests whose query is exactly alt=media count as downloads; metadata and listing
    // requests do not.
    int downloads() const
    {
        int count = 0;
        for (const auto& request : server.requests())
            if (request.query == QLatin1String("alt=media"))
                ++count;
        return count;
    }

    // Any request under /upload/ counts, whether it creates a file or updates one.
    int uploads() const
    {
        int count = 0;
        for (const auto& request : server.requests())
            if (request.path.startsWith(QStringLiteral("/upload/")))
                ++count;
        return count;
    }
};

// The first round writes everything into the main archive and reports cloud items. Later rounds
// write one delta file per new item, and a round with nothing new uploads nothing.
TEST_F(DriveSyncRound, TheFirstRoundWritesTheMainArchiveAndLaterRoundsOneDeltaFilePerNewItem)
{
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("alpha"));
    addText(model, QStringLiteral("beta"));
    ASSERT_TRUE(first.engine().connection().isConnected());

    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 2 cloud items · 0 identical items skipped · ")))
        << first.engine().activity().status().toStdString();
    // The full round's time is always written as in the United States: 9:51 PM.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" · \\d{1,2}:\\d\\d [AP]M$")).match(first.engine().activity().status()).hasMatch())
        << first.engine().activity().status().toStdString();
    EXPECT_FALSE(first.engine().activity().isSyncing());
    const auto mains = liveNamed(server, mainName);
    ASSERT_EQ(mains.size(), 1u);
    EXPECT_EQ(mains[0].appProperties.value(QStringLiteral("kelmarClipboardArchive")), QStringLiteral("1"));
    EXPECT_EQ(CloudClipboardArchive::decode(mains[0].content)->records.size(), 2u);
    // After the round the engine's own listing and its cached copy of the main archive both match
    // what it wrote.
    ASSERT_EQ(first.engine().files().backups().size(), 1);
    EXPECT_EQ(first.engine().files().backups().first().name, mainName);
    ASSERT_TRUE(first.engine().files().cachedArchive());
    EXPECT_EQ(first.engine().files().cachedArchive()->archive.records.size(), 2u);

    // Two new items: two delta files, no deletions file (no tombstone changed).
    first.now = afterFirstRound;
    // Moving the clock one second between items gives each item its own time, later than the main
    // archive.
    addText(model, QStringLiteral("gamma"));
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("delta"));
    // Clearing the log first makes uploads() count only this round's requests.
    server.clearRequests();
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 2 new items · 0 identical skipped · ")))
        << first.engine().activity().status().toStdString();
    // Hours and minutes only, in the user's locale (no seconds, even in the C locale).
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" · \\d{1,2}:\\d\\d( [AP]M)?$")).match(first.engine().activity().status()).hasMatch())
        << first.engine().activity().status().toStdString();
    // Exactly two uploads means one file per new item: no rewrite of the main archive and no
    // deletions file.
    EXPECT_EQ(uploads(), 2);
    const auto items = itemFiles(server);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& file : items) {
        EXPECT_EQ(file.appProperties.value(QStringLiteral("kelmarClipboardDelta")), QStringLiteral("1"));
        const auto archive = CloudClipboardArchive::decode(file.content);
        ASSERT_TRUE(archive);
        ASSERT_EQ(archive->records.size(), 1u);
        // Each delta file is named from the id of the one record it holds.
        EXPECT_EQ(file.name, CloudClipboardArchiveFiles::deltaFileName(archive->records[0].id));
    }
    EXPECT_TRUE(liveNamed(server, deletionsName).empty());
    EXPECT_EQ(liveNamed(server, mainName)[0].revision, 1) << "the main archive is not rewritten";

    // Nothing new: nothing uploaded.
    server.clearRequests();
    sync(first);
    // A round that finds nothing to send reports "up to date" rather than a count.
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
    EXPECT_EQ(uploads(), 0);

    // One more item: the singular text.
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("epsilon"));
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · 0 identical skipped · ")))
        << first.engine().activity().status().toStdString();
}

TEST_F(DriveSyncRound, ADeletionOnOneMachineLeavesTheOtherAfterItsNextRound)
{
    ClipboardModel& firstModel = first.activate();
    addText(firstModel, QStringLiteral("keep"));
    addText(firstModel, QStringLiteral("doomed"));
    sync(first);
    first.deactivate();

    // The second machine starts empty and gets the whole backup.
    ClipboardModel& secondModel = second.activate();
    // With an empty history, the second machine's first round is a restore of the whole backup.
    sync(second);
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Restored 2 items from Google Drive"));
    EXPECT_EQ(previews(secondModel), (QSet<QString>{QStringLiteral("keep"), QStringLiteral("doomed")}));
    second.deactivate();

    // Deleted on the first machine: its round writes the deletions file once.
    ClipboardModel& again = first.activate();
    const ClipboardRecord doomed = itemNamed(again, QStringLiteral("doomed"));
    // Removing the item records a tombstone; the next round writes it into the deletions file.
    again.remove(doomed);
    sync(first);
    auto deletions = liveNamed(server, deletionsName);
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(CloudClipboardArchive::decode(deletions[0].content)->deletedIDs, (QSet<QUuid>{doomed.id}));
    server.clearRequests();
    // A repeat round with the same tombstones uploads nothing, and the deletions file stays at
    // revision 1.
    sync(first);
    EXPECT_EQ(uploads(), 0) << "unchanged tombstones are not written again";
    EXPECT_EQ(liveNamed(server, deletionsName)[0].revision, 1);
    first.deactivate();

    ClipboardModel& secondAgain = second.activate();
    // Until its own round runs, the second machine still shows both items.
    ASSERT_EQ(previews(secondAgain).size(), 2);
    sync(second);
    EXPECT_EQ(previews(secondAgain), (QSet<QString>{QStringLiteral("keep")}));
    // The pulled deletion is also kept locally as a tombstone, not only dropped from the items.
    EXPECT_TRUE(secondAgain.deletedRecordIDs().count(doomed.id));
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
}

TEST_F(DriveSyncRound, AnEmptyHistoryIsRestoredFromTheMainArchiveAndDeltaFilesWithoutDeletedItems)
{
    ClipboardModel& firstModel = first.activate();
    addText(firstModel, QStringLiteral("in main"));
    addText(firstModel, QStringLiteral("deleted from main"));
    sync(first);
    first.now = afterFirstRound;
    addText(firstModel, QStringLiteral("in a delta file"));
    addText(firstModel, QStringLiteral("deleted delta"));
    sync(first);
    // One item is deleted from the main archive and one from a delta file, so the restore must
    // apply both kinds.
    firstModel.remove(itemNamed(firstModel, QStringLiteral("deleted from main")));
    firstModel.remove(itemNamed(firstModel, QStringLiteral("deleted delta")));
    sync(first);
    // Both item files are still live after the deletion round, so the restore has to drop the
    // deleted delta item by its tombstone, not by the file being gone.
    ASSERT_EQ(itemFiles(server).size(), 2u);
    first.deactivate();

    ClipboardModel& secondModel = second.activate();
    sync(second);
    EXPECT_EQ(previews(secondModel), (QSet<QString>{QStringLiteral("in main"), QStringLiteral("in a delta file")}));
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Restored 2 items from Google Drive"));
    // The restored payloads are the real content, sealed into the second history.
    for (const ClipboardRecord& item : secondModel.items()) {
        // Each restored payload must load and equal its preview text as UTF-8, which shows the
        // content itself was restored.
        auto payload = awaitTask(secondModel.loadPayload(item));
        ASSERT_TRUE(payload);
        EXPECT_EQ(*payload, item.preview.text().toUtf8());
    }
    // The downloaded main archive is kept on disk, sealed.
    QDir cache(second.archiveCacheFolder());
    const QStringList folders = cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    const QStringList cached = QDir(cache.filePath(folders[0])).entryList(QDir::Files);
    ASSERT_EQ(cached.size(), 1);
    QFile file(cache.filePath(folders[0] + QLatin1Char('/') + cached[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith(ClipboardSecureStorage::header()));
}

// The restore must not show its items until the history index is on disk, and the event loop must
// keep turning during the slow write.
TEST_F(DriveSyncRound, ARestoreLeavesTheHistoryAloneUntilItsMergeIsSavedAndKeepsTheEventLoopRunningMeanwhile)
{
    ClipboardModel& firstModel = first.activate();
    addText(firstModel, QStringLiteral("in main"));
    sync(first);
    first.now = afterFirstRound;
    addText(firstModel, QStringLiteral("in a delta file"));
    sync(first);
    first.deactivate();

    ClipboardModel& secondModel = second.activate();
    // The index write takes long enough for the event loop to turn meanwhile.
    std::atomic<bool> indexStarted{false};
    std::atomic<bool> indexWritten{false};
    // The write of history.json is held for 300 ms, with flags set before and after it, while
    // every other history file is written directly.
    secondModel.setHistoryFileWrite([&](const QByteArray& plaintext, const QString& file,
                                        ClipboardSecureStorage::SessionKey& key)
                                        -> Expected<void, ClipboardSecureStorageError> {
        const bool isIndex = file.endsWith(QStringLiteral("/history.json"));
        if (isIndex) {
            indexStarted = true;
            QThread::msleep(300);
        }
        auto written = ClipboardSecureStorage::write(plaintext, file, key);
        if (isIndex)
            indexWritten = true;
        return written;
    });
    int turnsWhileSaving = 0;
    int turnsWithItemsBeforeSaved = 0;
    // The 5 ms timer fires only when the event loop turns. Its ticks show whether the loop ran
    // during the index write, and whether items were visible before that write finished.
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (!indexWritten && !secondModel.items().empty())
            ++turnsWithItemsBeforeSaved;
        if (indexStarted && !indexWritten)
            ++turnsWhileSaving;
    });
    std::vector<std::pair<std::size_t, bool>> shown; // items and whether the index was on disk
    QObject::connect(&secondModel, &ClipboardModel::itemsChanged,
                     [&] { shown.emplace_back(secondModel.items().size(), bool(indexWritten)); });
    beat.start();
    sync(second);
    beat.stop();

    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Restored 2 items from Google Drive"));
    EXPECT_EQ(previews(secondModel), (QSet<QString>{QStringLiteral("in main"), QStringLiteral("in a delta file")}));
    // No tick saw items before the index was written, and at least one tick fell inside the write.
    EXPECT_EQ(turnsWithItemsBeforeSaved, 0);
    EXPECT_GT(turnsWhileSaving, 0);
    // The restored history is announced once, whole, after its index is saved.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(std::size_t{2}, true));
    // What the index holds is what a fresh start shows.
    second.deactivate();
    // Reactivating the machine loads the history afresh from disk.
    EXPECT_EQ(previews(second.activate()), (QSet<QString>{QStringLiteral("in main"), QStringLiteral("in a delta file")}));
}

// Every item the backup holds is tombstoned, so the restore still reports itself, with a count of
// 0.
TEST_F(DriveSyncRound, RestoringABackupWhoseItemsWereAllDeletedRestoresNothing)
{
    ClipboardModel& firstModel = first.activate();
    addText(firstModel, QStringLiteral("only"));
    sync(first);
    firstModel.remove(itemNamed(firstModel, QStringLiteral("only")));
    sync(first);
    first.deactivate();

    ClipboardModel& secondModel = second.activate();
    sync(second);
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Restored 0 items from Google Drive"));
    EXPECT_TRUE(secondModel.items().empty());
}

// An archive with version 2 cannot be decoded. The round writes a new main archive beside it,
// leaves the old file untouched, and names it once in the status.
TEST_F(DriveSyncRound, AMainArchiveThatFailsValidationIsNeverWrittenOverAndANewOneTakesTheRound)
{
    // A later version's main archive (its modification time unread: a full round).
    const QByteArray unsupported = R"({"version":2,"records":[],"deletedIDs":[]})";
    // Hiding the modification time forces a full round.
    const QString mainID = server.addFile(mainName, {{QStringLiteral("kelmarClipboardArchive"), QStringLiteral("1")}}, unsupported);
    server.hideModifiedTime(mainID);
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("alpha"));
    sync(first);
    const QString status = first.engine().activity().status();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Synced 1 cloud items · 0 identical items skipped · "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(" · 1 backed-up items could not be loaded: ") + mainName)) << status.toStdString();
    const auto mains = liveNamed(server, mainName);
    // The unreadable archive is listed first and kept byte for byte; the second archive is the new
    // one this round wrote.
    ASSERT_EQ(mains.size(), 2u);
    EXPECT_EQ(mains[0].content, unsupported);
    const auto written = CloudClipboardArchive::decode(mains[1].content);
    ASSERT_TRUE(written);
    EXPECT_EQ(previews(written->records), QSet<QString>{QStringLiteral("alpha")});

    // Named once; the next round works on the readable one alone.
    first.now = afterFirstRound;
    addText(model, QStringLiteral("beta"));
    // Once a readable main archive exists, the next round is a delta round and does not name the
    // unreadable file again.
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · ")))
        << first.engine().activity().status().toStdString();
    EXPECT_FALSE(first.engine().activity().status().contains(QStringLiteral("could not be loaded")));
    EXPECT_EQ(liveNamed(server, mainName)[0].content, unsupported);
}

// The check against the 10,000-item limit happens before any upload, and once the merge fits, the
// archive downloaded earlier is reused.
TEST_F(DriveSyncRound, AnArchiveOverTheReadersLimitIsNotUploadedAndTheBackupStaysAsItWas)
{
    // A main archive whose modification time cannot be read forces a full round; with
    // 9,999 records on Drive and two local items the result would hold 10,001.
    CloudClipboardArchive big;
    // 9,999 records, each with its own id and a created time equal to its index.
    for (int i = 0; i < 9999; ++i) {
        CloudClipboardRecord record;
        record.id = QUuid::createUuid();
        record.preview = QStringLiteral("drive %1").arg(i);
        record.createdAt = Timestamp{double(i)};
        big.records.push_back(record);
    }
    const QByteArray original = big.encoded();
    const QString mainID = server.addFile(mainName, {{QStringLiteral("kelmarClipboardArchive"), QStringLiteral("1")}}, original);
    server.hideModifiedTime(mainID);

    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("one"));
    addText(model, QStringLiteral("two"));
    server.clearRequests();
    // The round downloads the main archive once, finds that 9,999 + 2 = 10,001 records exceed the
    // limit, and fails before uploading anything.
    sync(first);
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Sync failed: ") + invalidText);
    EXPECT_FALSE(first.engine().activity().isSyncing());
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(downloads(), 1);
    const auto mains = liveNamed(server, mainName);
    ASSERT_EQ(mains.size(), 1u);
    EXPECT_EQ(mains[0].revision, 1);
    EXPECT_EQ(mains[0].content, original);
    // The failed round merged nothing, so the local history still holds its two items.
    EXPECT_EQ(previews(model).size(), 2) << "nothing was merged into the history";

    // One local item fits exactly: 10,000 records are written. The archive downloaded
    // by the failed round is the same revision, so it is not downloaded again.
    model.remove(itemNamed(model, QStringLiteral("two")));
    server.clearRequests();
    sync(first);
    // The failed round's download is the same revision, so it is not downloaded again; the one
    // upload is the new main archive.
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 10000 cloud items"))) << first.engine().activity().status().toStdString();
    EXPECT_EQ(downloads(), 0);
    EXPECT_EQ(uploads(), 1);
}

// With separate copies kept, the full round writes all 3 items and counts 1 identical. With the
// default skip it adds no new copy, because the two copies are already on Drive.
TEST_F(DriveSyncRound, AFullRoundCountsIdenticalItemsAndSkipsOrKeepsThem)
{
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("same"));
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("other"));
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("same")); // not the top item, so kept as a second item
    ASSERT_EQ(model.items().size(), 3u);

    // The duplicate policy is read from the engine's defaults, as shown later in
    // TheBackupSettingsAreReadWithTheirDefaults.
    first.engineDefaults().setString(QStringLiteral("clipboard.cloudDuplicates"), QStringLiteral("Keep separate copies"));
    // An empty main archive whose time is hidden forces this round to be a full one.
    const QString mainID = server.addFile(mainName, {{QStringLiteral("kelmarClipboardArchive"), QStringLiteral("1")}},
                                          CloudClipboardArchive{}.encoded());
    server.hideModifiedTime(mainID);
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 3 cloud items · 1 identical items kept · ")))
        << first.engine().activity().status().toStdString();
    EXPECT_EQ(first.engine().activity().duplicateCount(), 1);

    // The round wrote a new main archive; its time cannot be read either.
    for (const auto& file : server.liveFiles())
        server.hideModifiedTime(file.id);
    // Removing the setting brings back the default, which skips identical items.
    first.engineDefaults().remove(QStringLiteral("clipboard.cloudDuplicates"));
    sync(first);
    // The two copies already on Drive keep their places; no new copy is counted.
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 3 cloud items · 0 identical items skipped · ")))
        << first.engine().activity().status().toStdString();
}

// An item's time does not decide whether it is uploaded; the files on Drive do.
TEST_F(DriveSyncRound, WhatDriveHoldsDecidesTheUploadsNotTheItemsTimes)
{
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("before"));
    sync(first);
    ASSERT_EQ(first.engine().files().backups().size(), 1);
    // The round's written time is taken from the main archive's modification time as Drive reports
    // it.
    const QDateTime written = QDateTime::fromString(*first.engine().files().backups().first().modifiedTime, Qt::ISODateWithMs);
    ASSERT_TRUE(written.isValid());

    // Made an hour before the main archive was written (as by a computer whose clock is
    // behind, or before another computer rewrote it): Drive holds no record of it.
    first.now = Timestamp::fromDateTime(written).addingSeconds(-3600);
    // The item is dated an hour before that time, yet the next round still uploads it as a new
    // delta file.
    addText(model, QStringLiteral("an hour earlier"));
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · 0 identical skipped · ")))
        << first.engine().activity().status().toStdString();
    ASSERT_EQ(itemFiles(server).size(), 1u);
    EXPECT_EQ(CloudClipboardArchive::decode(itemFiles(server)[0].content)->records[0].preview,
              QStringLiteral("an hour earlier"));

    // One in the main archive, one in a delta file: nothing more to upload, pinned-only
    // on or off.
    sync(first);
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
    // With the setting removed, pinned-only is on by default. Pinning both items makes them
    // eligible, and both are already on Drive, so the round finds nothing to upload.
    first.engineDefaults().remove(QStringLiteral("clipboard.cloudPinnedOnly"));
    model.togglePin(itemNamed(model, QStringLiteral("before")));
    model.togglePin(itemNamed(model, QStringLiteral("an hour earlier")));
    sync(first);
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
    EXPECT_EQ(itemFiles(server).size(), 1u);

    // A new item with content the backup holds under another item's id goes up under its
    // own, whatever the choice; with separate copies kept the status counts it as kept.
    first.engineDefaults().setBool(QStringLiteral("clipboard.cloudPinnedOnly"), false);
    first.now = first.now.addingSeconds(1);
    // The content matches an item already on Drive, but the new item has its own id. It goes up as
    // a new file, and the default skip still reports 0 identical.
    addText(model, QStringLiteral("before"));
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · 0 identical skipped · ")))
        << first.engine().activity().status().toStdString();
    EXPECT_EQ(itemFiles(server).size(), 2u);
    // With separate copies kept, the two new items become two more files, 4 in all, and the
    // repeated "before" is counted once as kept.
    first.engineDefaults().setString(QStringLiteral("clipboard.cloudDuplicates"), QStringLiteral("Keep separate copies"));
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("new"));
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("before"));
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 2 new items · 1 identical kept · ")))
        << first.engine().activity().status().toStdString();
    EXPECT_EQ(first.engine().activity().duplicateCount(), 1);
    EXPECT_EQ(itemFiles(server).size(), 4u);
}

TEST_F(DriveSyncRound, TheBackupSettingsAreReadWithTheirDefaults)
{
    UserDefaults& defaults = first.engineDefaults();
    ClipboardGoogleDriveSync& engine = first.engine();
    // Stored limits are clamped to 1 through 5000: 0 and -5 read as 1, and 9999 reads as 5000.
    const std::pair<qint64, int> limits[] = {{0, 1}, {-5, 1}, {1, 1}, {5000, 5000}, {9999, 5000}, {350, 350}};
    for (const auto& [stored, read] : limits) {
        defaults.setInteger(Settings::key(Settings::cloudLimit), stored);
        EXPECT_EQ(engine.environment().uploadPolicy().itemLimit, read) << stored;
    }
    // A limit stored as a string is not read as a number, and the default of 200 is used, the same
    // as when nothing is stored.
    defaults.setString(Settings::key(Settings::cloudLimit), QStringLiteral("300"));
    EXPECT_EQ(engine.environment().uploadPolicy().itemLimit, 200);
    defaults.remove(Settings::key(Settings::cloudLimit));
    EXPECT_EQ(engine.environment().uploadPolicy().itemLimit, 200);

    defaults.remove(Settings::key(Settings::cloudPinnedOnly));
    EXPECT_TRUE(engine.environment().uploadPolicy().pinnedOnly);
    defaults.setBool(Settings::key(Settings::cloudPinnedOnly), false);
    EXPECT_FALSE(engine.environment().uploadPolicy().pinnedOnly);

    // Only the exact text "Keep separate copies" turns skipping off; a different capitalisation
    // leaves the default.
    EXPECT_TRUE(engine.environment().uploadPolicy().skipDuplicates);
    defaults.setString(Settings::key(Settings::cloudDuplicates), QStringLiteral("keep separate copies"));
    EXPECT_TRUE(engine.environment().uploadPolicy().skipDuplicates);
    defaults.setString(Settings::key(Settings::cloudDuplicates), QStringLiteral("Keep separate copies"));
    EXPECT_FALSE(engine.environment().uploadPolicy().skipDuplicates);
}

TEST_F(DriveSyncRound, AnotherComputersItemsComeInAsFarAsTheHistoryKeepsThem)
{
    ClipboardModel& firstModel = first.activate();
    addText(firstModel, QStringLiteral("old, from the first computer"));
    sync(first);
    // The first computer's new item is dated 100 seconds after afterFirstRound, so it is newer
    // than its old item.
    first.now = afterFirstRound.addingSeconds(100);
    addText(firstModel, QStringLiteral("new, from the first computer"));
    sync(first);
    first.deactivate();

    // The second computer's history is full of items newer than the old one.
    ClipboardModel& secondModel = second.activate();
    // Each of the second computer's items is dated one second after the one before, starting from
    // afterFirstRound, until the history holds its minimum item limit.
    second.now = afterFirstRound;
    for (int index = 0; index < ClipboardModel::minimumItemLimit; ++index) {
        second.now = second.now.addingSeconds(1);
        addText(secondModel, QStringLiteral("here %1").arg(index));
    }
    sync(second);
    EXPECT_TRUE(previews(secondModel).contains(QStringLiteral("new, from the first computer")));
    // It would be trimmed at once, and brought again by every round.
    EXPECT_FALSE(previews(secondModel).contains(QStringLiteral("old, from the first computer")));

    // A settled round merges nothing: bringing the old item would write it and trim it
    // away again at every round.
    QSignalSpy changes(&secondModel, &ClipboardModel::itemsChanged);
    sync(second);
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(DriveSyncRound, ARoundWhileAnotherRunsOrWithoutConnectionDoesNothing)
{
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("alpha"));
    // This round is started but not awaited, so a second call is made while it runs.
    auto running = first.engine().round().syncNow(model);
    EXPECT_TRUE(first.engine().activity().isSyncing());
    const QString status = first.engine().activity().status();
    server.clearRequests();
    // The overlapping call returns without changing the status, and only the first round writes a
    // main archive.
    awaitTask(first.engine().round().syncNow(model));
    EXPECT_EQ(first.engine().activity().status(), status);
    awaitTask(std::move(running));
    EXPECT_EQ(liveNamed(server, mainName).size(), 1u);

    ASSERT_TRUE(first.engine().files().cachedArchive());
    // Disconnecting drops the cached archive and the list of backups. The cache folder is cleared
    // in the background, so the test waits for it to go idle.
    first.engine().connection().disconnect();
    first.engine().files().archiveCache().waitUntilIdle();
    EXPECT_FALSE(first.engine().files().cachedArchive());
    EXPECT_TRUE(first.engine().files().backups().isEmpty());
    // The cache folder must be either gone or empty.
    EXPECT_FALSE(QDir(first.archiveCacheFolder()).exists() && !QDir(first.archiveCacheFolder()).isEmpty());
    // A round without a connection only sets "Not connected".
    awaitTask(first.engine().round().syncNow(model));
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Not connected"));
}

TEST_F(DriveSyncRound, AFailedRequestEndsTheRoundWithItsText)
{
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("alpha"));
    // The account details come first and never fail a round; the listing then fails.
    server.failNextDriveRequest(500, R"({"error":{"code":500,"message":"Backend Error"}})", 1);
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Sync failed: "))) << first.engine().activity().status().toStdString();
    EXPECT_TRUE(first.engine().activity().status().contains(QStringLiteral("Backend Error"))) << first.engine().activity().status().toStdString();
    EXPECT_FALSE(first.engine().activity().isSyncing());
    // The failed round wrote no main archive.
    EXPECT_TRUE(liveNamed(server, mainName).empty());
}

// A listing that lags behind still shows a main archive another computer trashed after a
// round had merged it into a newer one, which the listing does not show yet. Whatever
// reads the main backup asks Drive whether the listed archive is in the trash (a round
// asks once) and never reads one that is: its deleted record stays deleted.
enum class TrashedMainReader { freshRestore, deltaRound, fold, fullRound, browse, restoreChosen };

// The r records are dated 1000, 1100 and 1200. trashedID is the main archive that is trashed while
// listings lag.
class ATrashedMainArchiveALaggingListingShows : public ::testing::TestWithParam<TrashedMainReader> {
protected:
    FakeGoogleServer server;
    SimulatedMachine reader{server, QStringLiteral("reader")};
    const CloudClipboardRecord r0 = testing::textRecord(QStringLiteral("r0"), 1000, true);
    const CloudClipboardRecord r1 = testing::textRecord(QStringLiteral("r1"), 1100, true);
    const CloudClipboardRecord r2 = testing::textRecord(QStringLiteral("r2"), 1200, true);
    QString trashedID;

    // The test waits up to 10 s for any round or delta loading still running, so the server's
    // problems are checked only after all requests are done.
    ~ATrashedMainArchiveALaggingListingShows() override
    {
        EXPECT_TRUE(testing::waitUntil([&] {
            return !reader.engine().activity().isSyncing() && !reader.engine().browser().isLoadingDeltaRecords();
        }, 10000));
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    void prepareDrive()
    {
        const TrashedMainReader path = GetParam();
        // Depending on the path, extra setup is added: a hidden modification time for the full
        // round, two delta files for the fold, or a dated snapshot holding r1 for restoreChosen.
        trashedID = server.addFile(mainName, testing::archiveMarker, testing::archiveOf({r0, r1, r2}));
        if (path == TrashedMainReader::fullRound)
            server.hideModifiedTime(trashedID);
        if (path == TrashedMainReader::fold)
            for (const char* text : {"i1", "i2"}) {
                const CloudClipboardRecord item = testing::textRecord(QString::fromUtf8(text), 1300, true);
                server.addFile(CloudClipboardArchiveFiles::deltaFileName(item.id), testing::deltaMarker, testing::archiveOf({item}));
            }
        if (path == TrashedMainReader::restoreChosen)
            server.addFile(QStringLiteral("Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json"), testing::archiveMarker,
                           testing::archiveOf({r1}));
        // From here on listings lag far behind: they show the first main archive, not
        // the one that replaced it nor its going to the trash.
        server.setListingLag([] { return 1000; });
        // The replacement archive holds r1, r2 and e0 and tombstones r0. It is added after the lag
        // is set, so listings do not show it.
        const CloudClipboardRecord e0 = testing::textRecord(QStringLiteral("e0"), 1400, true);
        server.addFile(mainName, testing::archiveMarker, testing::archiveOf({r1, r2, e0}, {r0.id}));
        // A second client using its own token trashes the first main archive behind the lagging
        // listing.
        server.acceptAccessToken(QStringLiteral("another-computer"));
        std::unique_ptr<QNetworkAccessManager> session(DriveFileClient::makeSession(nullptr));
        DriveFileClient another{session.get(), server.origin(), []() -> QCoro::Task<Expected<QString, SyncError>> {
                                    co_return QStringLiteral("another-computer");
                                }};
        ASSERT_TRUE(awaitTask(another.trashFile({trashedID, mainName, {}, {}})));
    }

    // This counts only requests on the trashed file's own path: fields= for metadata lookups and
    // alt=media for downloads.
    int requestsFor(const QString& query) const
    {
        int count = 0;
        for (const auto& request : server.requests())
            if (request.path == QStringLiteral("/drive/v3/files/") + trashedID && request.query.startsWith(query))
                ++count;
        return count;
    }
};

TEST_P(ATrashedMainArchiveALaggingListingShows, IsNeverReadAndItsDeletedRecordStaysDeleted)
{
    const TrashedMainReader path = GetParam();
    prepareDrive();
    reader.startEngine(4000, path == TrashedMainReader::fold ? 1 : 500);
    ClipboardModel& model = reader.activate();
    // Every path except the fresh restore gets a local item, so the round is not a restore of an
    // empty history.
    if (path != TrashedMainReader::freshRestore)
        addText(model, QStringLiteral("local"));
    QSet<QString> shown;
    switch (path) {
    case TrashedMainReader::freshRestore:
    case TrashedMainReader::deltaRound:
    case TrashedMainReader::fold:
    case TrashedMainReader::fullRound:
        awaitTask(reader.engine().round().syncNow(model));
        EXPECT_FALSE(reader.engine().activity().status().startsWith(QStringLiteral("Sync failed")))
            << reader.engine().activity().status().toStdString();
        // The round must ask Drive about the listed archive exactly once.
        EXPECT_EQ(requestsFor(QStringLiteral("fields=")), 1) << "a round asks once";
        break;
    case TrashedMainReader::browse:
        // The browse path opens the main archive the listing shows and records what its preview
        // lists.
        awaitTask(reader.engine().browser().refreshBackups());
        for (const ClipboardDriveBackup& backup : reader.engine().files().backups())
            if (backup.name == mainName)
                awaitTask(reader.engine().browser().openBackup(backup));
        ASSERT_TRUE(testing::waitUntil([&] { return !reader.engine().browser().isLoadingDeltaRecords(); }, 10000));
        shown = previews(reader.engine().browser().previewRecords());
        break;
    case TrashedMainReader::restoreChosen:
        // The restoreChosen path opens the dated snapshot and restores everything it previews,
        // which is only r1.
        awaitTask(reader.engine().browser().refreshBackups());
        for (const ClipboardDriveBackup& backup : reader.engine().files().backups())
            if (backup.name != mainName)
                awaitTask(reader.engine().browser().openBackup(backup));
        awaitTask(reader.engine().browser().restoreRecords(reader.engine().browser().previewRecords(), model));
        EXPECT_TRUE(reader.engine().activity().status().startsWith(QStringLiteral("Restored 1 items")))
            << reader.engine().activity().status().toStdString();
        break;
    }
    // Every path must avoid downloading the trashed archive, and r0 must show up neither in the
    // history nor in a preview.
    EXPECT_EQ(requestsFor(QStringLiteral("alt=media")), 0) << "the trashed main archive was read";
    EXPECT_FALSE(previews(model).contains(QStringLiteral("r0")));
    EXPECT_FALSE(shown.contains(QStringLiteral("r0")));
}

// The names are indexed by the enum's value, so they must follow the enum's order.
std::string readerName(TrashedMainReader reader)
{
    static const char* names[] = {"FreshRestore", "DeltaRound", "Fold", "FullRound", "Browse", "RestoreChosen"};
    return names[static_cast<int>(reader)];
}

// gtest uses this to print the parameter in failure messages.
void PrintTo(TrashedMainReader reader, std::ostream* out)
{
    *out << readerName(reader);
}

// The name generator gives each test a readable suffix instead of a number.
INSTANTIATE_TEST_SUITE_P(Readers, ATrashedMainArchiveALaggingListingShows,
                         ::testing::Values(TrashedMainReader::freshRestore, TrashedMainReader::deltaRound, TrashedMainReader::fold,
                                           TrashedMainReader::fullRound, TrashedMainReader::browse,
                                           TrashedMainReader::restoreChosen),
                         [](const auto& info) { return readerName(info.param); });

// Another computer deletes an item from the backup: its tombstone goes into a deletions
// file and its item file into the trash. A listing that lags behind still shows the item
// file, not the deletions file: neither a fresh restore nor a pull brings the item back.
TEST(AnItemFileALaggingListingShows, IsNotReadOnceTrashedAndItsItemStaysDeleted)
{
    // Each pass builds its own server and machine, so the two passes share no state.
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "a fresh restore" : "a pull");
        FakeGoogleServer server;
        SimulatedMachine reader{server, QStringLiteral("reader")};
        const CloudClipboardRecord kept = testing::textRecord(QStringLiteral("kept"), 1000, true);
        const CloudClipboardRecord deleted = testing::textRecord(QStringLiteral("deleted"), 1100, true);
        // The item file is added before the lag, so listings show it. The deletions file comes
        // after the lag, so listings miss it, and then the item file is trashed.
        server.addFile(mainName, testing::archiveMarker, testing::archiveOf({kept}));
        const QString itemID = server.addFile(CloudClipboardArchiveFiles::deltaFileName(deleted.id), testing::deltaMarker,
                                              testing::archiveOf({deleted}));
        server.setListingLag([] { return 1000; });
        server.addFile(deletionsName, testing::deltaMarker, testing::archiveOf({}, {deleted.id}));
        server.acceptAccessToken(QStringLiteral("another-computer"));
        std::unique_ptr<QNetworkAccessManager> session(DriveFileClient::makeSession(nullptr));
        DriveFileClient another{session.get(), server.origin(), []() -> QCoro::Task<Expected<QString, SyncError>> {
                                    co_return QStringLiteral("another-computer");
                                }};
        ASSERT_TRUE(awaitTask(another.trashFile({itemID, CloudClipboardArchiveFiles::deltaFileName(deleted.id), {}, {}})));

        reader.startEngine(4000, 500);
        ClipboardModel& model = reader.activate();
        // The pull path gets a local item, so its round is not a fresh restore.
        if (!fresh)
            addText(model, QStringLiteral("local"));
        awaitTask(reader.engine().round().syncNow(model));
        // The test waits for any activity still running before it checks the status and the
        // history.
        ASSERT_TRUE(testing::waitUntil([&] { return !reader.engine().activity().isSyncing(); }, 10000));
        EXPECT_FALSE(reader.engine().activity().status().startsWith(QStringLiteral("Sync failed")))
            << reader.engine().activity().status().toStdString();
        EXPECT_TRUE(previews(model).contains(QStringLiteral("kept")));
        EXPECT_FALSE(previews(model).contains(QStringLiteral("deleted")));
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace kelmar
