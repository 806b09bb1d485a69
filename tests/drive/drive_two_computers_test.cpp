// Two computers on one Google account, each with its engine and history: items made
// around the other computer's fold, two folds at once, a disconnect during a restore, an
// item restored after its deletion reached both, two first rounds at once, a main
// archive rewritten after its merge, a restore from a dated backup after another
// computer's deletion, a restore that could not load every file, an item file this
// version cannot read, and a restore of an item whose deletion a lagging listing hides.
#include "drive/clipboard_google_drive_sync.h"
#include "drive/drive_file_client.h"

#include "history/clipboard_model.h"
#include "history/clipboard_sync_scheduler.h"
#include "history/cloud_clipboard_archive_files.h"
#include "drive_test_names.h"
#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

namespace kelmar {
namespace drive_two_computers_tests {

using testing::addText;
using testing::itemNamed;
using testing::awaitTask;
using testing::deltaMarker;
using testing::mainName;
using testing::previews;
using testing::FakeGoogleServer;
using testing::SimulatedMachine;
using testing::waitUntil;

const QString itemPrefix = QStringLiteral("Kelmar Clipboard Item ");
// Past every modification time the fake Drive gives (its clock starts 2026-01-01).
const Timestamp afterFirstRound = Timestamp::fromUnixSeconds(1767225600.0 + 30 * 86400.0);

class TwoComputers : public ::testing::Test {
protected:
    // Two computers on a Drive of their own, their engines started: for the rows of a table,
    // each of which starts from nothing.
    struct PairOnItsOwnDrive final {
        FakeGoogleServer drive;
        SimulatedMachine first;
        SimulatedMachine second;

        PairOnItsOwnDrive(const QString& firstName, const QString& secondName, std::shared_ptr<InMemoryKeychain> keys)
            : first(drive, firstName, keys), second(drive, secondName, std::move(keys))
        {
            first.startEngine();
            second.startEngine();
        }
        ~PairOnItsOwnDrive() { EXPECT_TRUE(drive.problems().isEmpty()) << drive.problems().join(QLatin1Char('\n')).toStdString(); }
    };

    // First made and last gone: every machine's home lives in memory.
    testing::InMemoryTemporaryFolder inMemory{QStringLiteral("kelmar-two-computers")};

    FakeGoogleServer server;
    // Both histories may be open at once: they share the process's keyring for their key.
    std::shared_ptr<InMemoryKeychain> historyKeys = std::make_shared<InMemoryKeychain>();
    SimulatedMachine first{server, QStringLiteral("first"), historyKeys};
    SimulatedMachine second{server, QStringLiteral("second"), historyKeys};

    ~TwoComputers() override
    {
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    static void sync(SimulatedMachine& machine) { awaitTask(machine.engine().round().syncNow(machine.model())); }
    // The last backup the machine lists, after listing again: the main backup or a dated one.
    static std::optional<ClipboardDriveBackup> listedBackup(SimulatedMachine& machine, bool main)
    {
        awaitTask(machine.engine().browser().refreshBackups());
        std::optional<ClipboardDriveBackup> found;
        for (const auto& backup : machine.engine().files().backups())
            if ((backup.name == mainName) == main)
                found = backup;
        return found;
    }

    // The machine deletes the main backup: every file of it goes to the trash.
    static void deleteMainBackup(SimulatedMachine& machine, const FakeGoogleServer& drive)
    {
        const std::optional<ClipboardDriveBackup> main = listedBackup(machine, true);
        ASSERT_TRUE(main);
        awaitTask(machine.engine().deletion().deleteBackup(*main));
        ASSERT_TRUE(testing::liveFilesStartingWith(drive, mainName).empty());
    }

    std::vector<FakeGoogleServer::File> live(const QString& prefix) const
    {
        return testing::liveFilesStartingWith(server, prefix);
    }
    CloudClipboardArchive mainOnDrive() const { return testing::mainArchiveOn(server); }
    int trashedMains() const
    {
        int count = 0;
        for (const auto& file : server.files())
            count += file.trashed && file.name == mainName;
        return count;
    }

    // The texts of every record on Drive: in the main archive and in live item files.
    QSet<QString> backedUp() const
    {
        QSet<QString> texts;
        for (const auto& main : live(mainName)) {
            const auto archive = CloudClipboardArchive::decode(main.content);
            EXPECT_TRUE(archive);
            if (archive)
                for (const CloudClipboardRecord& record : archive->records)
                    texts.insert(record.preview);
        }
        for (const auto& file : live(itemPrefix)) {
            const auto item = CloudClipboardArchive::decode(file.content);
            EXPECT_TRUE(item);
            if (item)
                for (const CloudClipboardRecord& record : item->records)
                    texts.insert(record.preview);
        }
        return texts;
    }

    // The modification time of the main archive on Drive, as an instant.
    Timestamp mainWrittenAt()
    {
        for (const auto& backup : first.engine().files().backups())
            if (backup.name == mainName)
                return Timestamp::fromDateTime(QDateTime::fromString(*backup.modifiedTime, Qt::ISODateWithMs));
        ADD_FAILURE() << "no main archive listed";
        return {};
    }
    // Each computer makes an item, and both first rounds find no main archive before
    // either upload is answered: each creates one.
    void twoFirstRoundsAtOnce()
    {
        first.startEngine();
        second.startEngine();
        ClipboardModel& a = first.activate();
        addText(a, QStringLiteral("made on the first computer"));
        ClipboardModel& b = second.activate();
        addText(b, QStringLiteral("made on the second computer"));
        server.holdDriveAnswers([](const FakeGoogleServer::Request& request) {
            return request.method == "POST" && request.path == QStringLiteral("/upload/drive/v3/files");
        });
        auto firstRound = first.engine().round().syncNow(a);
        ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));
        auto secondRound = second.engine().round().syncNow(b);
        ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 2; }, 20'000));
        server.releaseDriveAnswers();
        awaitTask(std::move(firstRound));
        awaitTask(std::move(secondRound));
        ASSERT_EQ(live(mainName).size(), 2u);
    }

    // The first computer saves a dated backup of these texts, copied one second apart;
    // both computers list it and open it.
    std::optional<ClipboardDriveBackup> datedBackupOpenOnBoth(std::initializer_list<const char*> texts)
    {
        first.startEngine();
        second.startEngine();
        ClipboardModel& a = first.activate();
        for (const char* text : texts) {
            first.now = first.now.addingSeconds(1);
            addText(a, QString::fromUtf8(text));
        }
        awaitTask(first.engine().browser().saveSnapshot(a));
        const std::optional<ClipboardDriveBackup> dated = listedBackup(first, false);
        second.activate();
        if (!dated || listedBackup(second, false) != dated)
            return std::nullopt;
        awaitTask(first.engine().browser().openBackup(*dated));
        awaitTask(second.engine().browser().openBackup(*dated));
        return dated;
    }
    // The record the machine shows, in the backup it has open, with this text.
    static CloudClipboardRecord recordShownBy(SimulatedMachine& machine, const QString& text)
    {
        for (const CloudClipboardRecord& record : machine.engine().browser().previewRecords())
            if (record.preview == text)
                return record;
        ADD_FAILURE() << "no record " << text.toStdString();
        return CloudClipboardRecord();
    }

    // The first computer deletes `slow` from the dated backup both have open, its write
    // held until released; meanwhile the second deletes `quick` and is told so. Returns
    // the first computer's deletion, still waiting.
    QCoro::Task<void> deleteSlowlyWhileTheOtherDeletes(const ClipboardDriveBackup& dated, const QString& slow, const QString& quick)
    {
        slowUploadsOf(QStringLiteral("first"), dated.name);
        auto slowDeletion = first.engine().deletion().deleteCloudRecord(recordShownBy(first, slow), first.model());
        EXPECT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));
        awaitTask(second.engine().deletion().deleteCloudRecord(recordShownBy(second, quick), second.model()));
        EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));
        return slowDeletion;
    }

    // The next uploads of a file named `fileName` by the computer `machine` are slow:
    // they reach Drive only when released, after whatever other computers write meanwhile
    // (a rewrite of the file, or a new file with that name).
    void slowUploadsOf(const QString& machine, const QString& fileName)
    {
        const QByteArray bearer = "Bearer access-" + machine.toUtf8();
        const QByteArray named = "\"name\":\"" + fileName.toUtf8() + "\"";
        server.holdDriveAnswers([this, bearer, named, fileName](const FakeGoogleServer::Request& request) {
            if (request.header("Authorization") != bearer)
                return false;
            if (request.method == "POST" && request.path == QStringLiteral("/upload/drive/v3/files"))
                return request.body.contains(named);
            const QString prefix = QStringLiteral("/upload/drive/v3/files/");
            if (request.method != "PATCH" || !request.path.startsWith(prefix))
                return false;
            for (const auto& file : server.files())
                if (file.id == request.path.mid(prefix.size()))
                    return file.name == fileName;
            return false;
        });
    }

    // The machine copies these texts one second apart, after the first round wrote the
    // main archive, and syncs.
    static void copyLaterAndSync(SimulatedMachine& machine, ClipboardModel& model, std::initializer_list<const char*> texts)
    {
        machine.now = afterFirstRound;
        for (const char* text : texts) {
            machine.now = machine.now.addingSeconds(1);
            addText(model, QString::fromUtf8(text));
        }
        sync(machine);
    }

    // What a new computer restores from the backup now (on `drive`, the fixture's by default).
    QSet<QString> freshRestore(FakeGoogleServer* drive = nullptr)
    {
        SimulatedMachine fresh{drive ? *drive : server, QStringLiteral("fresh"), historyKeys};
        fresh.startEngine();
        ClipboardModel& restored = fresh.activate();
        sync(fresh);
        EXPECT_TRUE(fresh.engine().activity().status().startsWith(QStringLiteral("Restored ")))
            << fresh.engine().activity().status().toStdString();
        return previews(restored);
    }
};

// The race from the report: the second computer's fold is a slow upload. Meanwhile the
// first computer copies three items and folds; the slower write lands after it. The
// first computer said it synced them and is never used again: a new computer must
// still restore them.
TEST_F(TwoComputers, AFoldThatASlowerFoldLandsAfterLosesNothingItsComputerSaidWasSynced)
{
    first.startEngine(4000, 2);
    second.startEngine(4000, 2);
    ClipboardModel* a = &first.activate();
    addText(*a, QStringLiteral("a0"));
    sync(first);
    first.now = afterFirstRound;
    addText(*a, QStringLiteral("a1"));
    sync(first);
    first.deactivate();
    ClipboardModel* b = &second.activate();
    sync(second);
    second.now = afterFirstRound.addingSeconds(10);
    addText(*b, QStringLiteral("b1"));
    sync(second);
    ASSERT_EQ(live(itemPrefix).size(), 2u);

    // The second computer's third item file passes the fold threshold; its new main
    // archive is a slow upload.
    slowUploadsOf(QStringLiteral("second"), mainName);
    second.now = second.now.addingSeconds(1);
    addText(*b, QStringLiteral("b2"));
    auto slowRound = second.engine().round().syncNow(*b);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));

    a = &first.activate();
    for (const char* text : {"a2", "a3", "a4"}) {
        first.now = first.now.addingSeconds(1);
        addText(*a, QString::fromUtf8(text));
    }
    sync(first);
    const QString firstStatus = first.engine().activity().status();
    ASSERT_TRUE(firstStatus.startsWith(QStringLiteral("Synced 3 new items · 0 identical skipped · "))) << firstStatus.toStdString();
    // The first computer leaves for good.
    first.deactivate();

    server.releaseDriveAnswers();
    awaitTask(std::move(slowRound));
    EXPECT_TRUE(second.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · ")))
        << second.engine().activity().status().toStdString();
    second.deactivate();

    const QSet<QString> all{"a0", "a1", "b1", "b2", "a2", "a3", "a4"};
    EXPECT_EQ(freshRestore(), all);
    // And after the second computer's later rounds too.
    b = &second.activate();
    sync(second);
    sync(second);
    EXPECT_EQ(previews(*b), all);
    second.deactivate();
    EXPECT_EQ(freshRestore(), all);
}

// The same race on the deletions file: the second computer's write of its deletion is
// slow and lands after the first computer's. Neither deletion may come back.
TEST_F(TwoComputers, ADeletionThatASlowerDeletionLandsAfterStaysDeleted)
{
    first.startEngine();
    second.startEngine();
    ClipboardModel* a = &first.activate();
    for (const char* text : {"x", "y", "z", "kept"}) {
        first.now = first.now.addingSeconds(1);
        addText(*a, QString::fromUtf8(text));
    }
    sync(first);
    a->remove(itemNamed(*a, QStringLiteral("z")));
    sync(first);
    ASSERT_EQ(live(testing::deletionsName).size(), 1u);
    first.deactivate();
    ClipboardModel* b = &second.activate();
    sync(second);
    ASSERT_EQ(previews(*b), (QSet<QString>{"x", "y", "kept"}));

    slowUploadsOf(QStringLiteral("second"), testing::deletionsName);
    b->remove(itemNamed(*b, QStringLiteral("y")));
    auto slowRound = second.engine().round().syncNow(*b);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));

    a = &first.activate();
    a->remove(itemNamed(*a, QStringLiteral("x")));
    sync(first);
    const QString firstStatus = first.engine().activity().status();
    ASSERT_EQ(firstStatus, QStringLiteral("Google Drive backup is up to date"));
    first.deactivate();

    server.releaseDriveAnswers();
    awaitTask(std::move(slowRound));
    second.deactivate();
    EXPECT_EQ(freshRestore(), QSet<QString>{QStringLiteral("kept")});
    // The second computer learns the first one's deletion.
    b = &second.activate();
    sync(second);
    EXPECT_EQ(previews(*b), QSet<QString>{QStringLiteral("kept")}) << second.engine().activity().status().toStdString();
    second.deactivate();
    EXPECT_EQ(freshRestore(), QSet<QString>{QStringLiteral("kept")});
}

// Two computers delete different items from one dated backup at once; the first one's
// write is slow and lands after the second's. Both said the item was deleted: neither
// comes back, on either computer or a third, and a later deletion leaves one file.
TEST_F(TwoComputers, TwoDeletionsFromOneDatedBackupAtOnceBothStay)
{
    const std::optional<ClipboardDriveBackup> dated = datedBackupOpenOnBoth({"x", "y", "z", "kept"});
    ASSERT_TRUE(dated);
    auto slowDeletion = deleteSlowlyWhileTheOtherDeletes(*dated, QStringLiteral("x"), QStringLiteral("y"));
    server.releaseDriveAnswers();
    awaitTask(std::move(slowDeletion));
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));

    // What every file of the dated backup holds together, as a reader takes it.
    const auto onDrive = [&] {
        QSet<QString> held;
        QSet<QUuid> deleted;
        std::vector<CloudClipboardRecord> records;
        for (const auto& file : live(dated->name)) {
            const auto archive = CloudClipboardArchive::decode(file.content);
            EXPECT_TRUE(archive);
            if (!archive)
                continue;
            deleted.unite(archive->deletedIDs);
            records.insert(records.end(), archive->records.begin(), archive->records.end());
        }
        for (const CloudClipboardRecord& record : records)
            if (!deleted.contains(record.id))
                held.insert(record.preview);
        return held;
    };
    EXPECT_EQ(onDrive(), (QSet<QString>{"z", "kept"}));
    for (SimulatedMachine* machine : {&first, &second}) {
        awaitTask(machine->engine().browser().openBackup(*listedBackup(*machine, false)));
        EXPECT_EQ(previews(machine->engine().browser().previewRecords()), (QSet<QString>{"z", "kept"}));
    }
    SimulatedMachine third{server, QStringLiteral("third"), historyKeys};
    third.startEngine();
    third.activate();
    awaitTask(third.engine().browser().openBackup(*listedBackup(third, false)));
    EXPECT_EQ(previews(third.engine().browser().previewRecords()), (QSet<QString>{"z", "kept"}));

    // The next deletion reads every file, writes one that holds them all, and trashes
    // the files one of those it read holds: one more deletion leaves a single file.
    for (const char* text : {"z", "kept"}) {
        awaitTask(third.engine().browser().openBackup(*listedBackup(third, false)));
        awaitTask(third.engine().deletion().deleteCloudRecord(recordShownBy(third, QString::fromUtf8(text)), third.model()));
        EXPECT_EQ(third.engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));
    }
    EXPECT_EQ(onDrive(), QSet<QString>());
    EXPECT_EQ(live(dated->name).size(), 2u) << "the last file, and the one its deletion read";
}

// One computer's deletion of an item from a dated backup is slow; meanwhile the other
// deletes another item, then the whole backup. The slow file, written from what was read
// before either, lands after: the backup stays deleted, and so do both items.
TEST_F(TwoComputers, ADatedBackupDeletedWhileAnItemDeletionIsOnItsWayStaysDeleted)
{
    const std::optional<ClipboardDriveBackup> dated = datedBackupOpenOnBoth({"x", "y", "kept"});
    ASSERT_TRUE(dated);
    auto slowDeletion = deleteSlowlyWhileTheOtherDeletes(*dated, QStringLiteral("x"), QStringLiteral("y"));
    awaitTask(second.engine().deletion().deleteBackup(*listedBackup(second, false)));
    ASSERT_EQ(second.engine().activity().status(), QStringLiteral("Backup moved to Google Drive Trash"));
    ASSERT_TRUE(live(dated->name).empty());
    server.releaseDriveAnswers();
    awaitTask(std::move(slowDeletion));
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));

    QStringList back;
    for (const auto& file : live(dated->name))
        back.append(QString::fromUtf8(file.content));
    EXPECT_TRUE(back.isEmpty()) << "the deleted backup is back: " << back.join(QLatin1Char('\n')).toStdString();
    SimulatedMachine third{server, QStringLiteral("third"), historyKeys};
    third.startEngine();
    third.activate();
    EXPECT_FALSE(listedBackup(third, false)) << "a third computer lists the deleted backup";
}

// The same, but the slow computer hangs up before its file lands, so it never looks
// again: the file lands on its own after the whole backup went. Readers leave it out
// (and it follows the backup to the trash), so the deleted items stay deleted.
TEST_F(TwoComputers, AnItemDeletionsFileThatLandsAfterItsDatedBackupWasDeletedIsLeftOut)
{
    const std::optional<ClipboardDriveBackup> dated = datedBackupOpenOnBoth({"x", "y", "kept"});
    ASSERT_TRUE(dated);
    auto slowDeletion = deleteSlowlyWhileTheOtherDeletes(*dated, QStringLiteral("x"), QStringLiteral("y"));
    first.engine().connection().disconnect();
    awaitTask(std::move(slowDeletion));
    ASSERT_TRUE(waitUntil([&] { return server.abandonedChanges().size() == 1; }, 20'000));
    awaitTask(second.engine().deletion().deleteBackup(*listedBackup(second, false)));
    ASSERT_EQ(second.engine().activity().status(), QStringLiteral("Backup moved to Google Drive Trash"));
    server.commitAbandonedChange(0);
    ASSERT_EQ(live(dated->name).size(), 1u) << "the file landed late";

    SimulatedMachine third{server, QStringLiteral("third"), historyKeys};
    third.startEngine();
    third.activate();
    if (const std::optional<ClipboardDriveBackup> listed = listedBackup(third, false)) {
        awaitTask(third.engine().browser().openBackup(*listed));
        QStringList shown;
        for (const CloudClipboardRecord& record : third.engine().browser().previewRecords())
            shown.append(record.preview);
        EXPECT_TRUE(shown.isEmpty()) << "the deleted backup shows " << shown.join(QLatin1Char(',')).toStdString();
    }
    EXPECT_TRUE(live(dated->name).empty()) << "the late file stays beside nothing";
    EXPECT_FALSE(listedBackup(third, false)) << "a third computer lists the deleted backup once it has looked";
}

// While one computer's deletion is on its way, the other deletes two items; its second
// deletion trashes the file the first one read (a newer file holds it). The backup still
// stands: the slow file stays, and its item stays deleted.
TEST_F(TwoComputers, AnItemDeletionOutlivesTheFilesItReadWhenANewerFileHeldThem)
{
    const std::optional<ClipboardDriveBackup> dated = datedBackupOpenOnBoth({"x", "y", "z", "kept"});
    ASSERT_TRUE(dated);
    auto slowDeletion = deleteSlowlyWhileTheOtherDeletes(*dated, QStringLiteral("x"), QStringLiteral("y"));
    awaitTask(second.engine().deletion().deleteCloudRecord(recordShownBy(second, QStringLiteral("z")), second.model()));
    ASSERT_EQ(second.engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));
    ASSERT_TRUE(std::any_of(server.files().cbegin(), server.files().cend(),
                            [&](const auto& file) { return file.name == dated->name && file.trashed; }))
        << "the second deletion trashed the file both read first";
    server.releaseDriveAnswers();
    awaitTask(std::move(slowDeletion));
    ASSERT_EQ(first.engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));

    SimulatedMachine third{server, QStringLiteral("third"), historyKeys};
    third.startEngine();
    third.activate();
    const std::optional<ClipboardDriveBackup> listed = listedBackup(third, false);
    ASSERT_TRUE(listed);
    awaitTask(third.engine().browser().openBackup(*listed));
    QStringList shown;
    for (const CloudClipboardRecord& record : third.engine().browser().previewRecords())
        shown.append(record.preview);
    EXPECT_EQ(shown, QStringList{QStringLiteral("kept")});
}

TEST_F(TwoComputers, AnItemMadeBeforeTheOtherComputersFoldIsUploadedByItsNextRound)
{
    first.startEngine(4000, 3);
    second.startEngine(4000, 3);
    ClipboardModel* a = &first.activate();
    addText(*a, QStringLiteral("shared"));
    sync(first);
    const Timestamp firstWrite = mainWrittenAt();
    first.deactivate();

    // The second computer gets the backup, then makes an item it does not upload yet
    // (asleep, offline or within its wait): after the main archive was written, before
    // the fold below rewrites it.
    ClipboardModel* b = &second.activate();
    sync(second);
    ASSERT_EQ(previews(*b), QSet<QString>{QStringLiteral("shared")});
    second.now = firstWrite.addingSeconds(0.5);
    addText(*b, QStringLiteral("made on the second computer"));
    second.deactivate();

    // The first computer makes enough items to fold: the main archive is rewritten later.
    a = &first.activate();
    first.now = afterFirstRound;
    for (const char* text : {"f1", "f2", "f3", "f4"}) {
        first.now = first.now.addingSeconds(1);
        addText(*a, QString::fromUtf8(text));
    }
    sync(first);
    sync(first); // the round after the fold trashes what the new main archive holds
    ASSERT_TRUE(live(itemPrefix).empty()) << "folded";
    first.deactivate();

    second.activate();
    sync(second);
    EXPECT_TRUE(second.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · 0 identical skipped · ")))
        << second.engine().activity().status().toStdString();
    EXPECT_TRUE(backedUp().contains(QStringLiteral("made on the second computer")));
    EXPECT_EQ(backedUp(), (QSet<QString>{"shared", "f1", "f2", "f3", "f4", "made on the second computer"}));
}

TEST_F(TwoComputers, TwoFoldsAtOnceKeepEveryRecordAndTrashOnlyWhatTheArchiveHolds)
{
    first.startEngine(4000, 2);
    second.startEngine(4000, 2);
    ClipboardModel* a = &first.activate();
    addText(*a, QStringLiteral("base"));
    sync(first);
    first.deactivate();
    ClipboardModel* b = &second.activate();
    sync(second);
    ASSERT_EQ(previews(*b), QSet<QString>{QStringLiteral("base")});

    // The main archive uploads of both folds wait until both computers have sent theirs.
    server.holdDriveAnswers([](const FakeGoogleServer::Request& request) {
        return request.method == "POST" && request.body.contains("\"name\":\"Kelmar Clipboard History Backup.json\"");
    });

    // The second computer folds its own three delta files only: the first one's are not
    // on Drive yet when it lists them.
    second.now = afterFirstRound;
    for (const char* text : {"b1", "b2", "b3"}) {
        second.now = second.now.addingSeconds(1);
        addText(*b, QString::fromUtf8(text));
    }
    auto secondRound = second.engine().round().syncNow(*b);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));

    // The first computer folds all six. (The second computer's history stays open,
    // untouched, while the first one's is used.)
    a = &first.activate();
    first.now = afterFirstRound.addingSeconds(100);
    for (const char* text : {"a1", "a2", "a3"}) {
        first.now = first.now.addingSeconds(1);
        addText(*a, QString::fromUtf8(text));
    }
    auto firstRound = first.engine().round().syncNow(*a);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 2; }, 20'000));

    // The archive with fewer records lands last, beside the other.
    const int trashesBefore = [&] {
        int count = 0;
        for (const auto& file : server.files())
            count += file.trashed;
        return count;
    }();
    EXPECT_EQ(trashesBefore, 0);
    server.releaseDriveAnswers(FakeGoogleServer::ReleaseOrder::lastFirst);
    awaitTask(std::move(firstRound));
    awaitTask(std::move(secondRound));
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 3 new items · "))) << first.engine().activity().status().toStdString();
    EXPECT_TRUE(second.engine().activity().status().startsWith(QStringLiteral("Synced 3 new items · "))) << second.engine().activity().status().toStdString();

    const QSet<QString> all{"base", "a1", "a2", "a3", "b1", "b2", "b3"};
    EXPECT_EQ(backedUp(), all);
    // Every trashed item file's record is in a main archive that stayed on Drive.
    QSet<QUuid> inMain;
    for (const auto& main : live(mainName)) {
        // Held here: a range over a member of the temporary would outlive it.
        const auto archive = CloudClipboardArchive::decode(main.content);
        ASSERT_TRUE(archive);
        for (const CloudClipboardRecord& record : archive->records)
            inMain.insert(record.id);
    }
    for (const auto& file : server.files()) {
        if (file.trashed && file.name.startsWith(itemPrefix)) {
            EXPECT_TRUE(inMain.contains(*CloudClipboardArchiveFiles::recordIDFromDeltaFileName(file.name)))
                << file.name.toStdString();
        }
    }

    // Later rounds keep one main archive and tidy; a fresh computer restores all of it.
    sync(first);
    sync(second);
    sync(first);
    EXPECT_EQ(live(mainName).size(), 1u);
    EXPECT_TRUE(live(itemPrefix).empty());
    first.deactivate();
    second.deactivate();
    SimulatedMachine third{server, QStringLiteral("third")};
    third.startEngine();
    ClipboardModel& fresh = third.activate();
    sync(third);
    EXPECT_EQ(previews(fresh), all);
}

TEST_F(TwoComputers, DisconnectingDuringARestoreMergesNothingAndSaysNotConnected)
{
    first.startEngine();
    ClipboardModel* a = &first.activate();
    addText(*a, QStringLiteral("in the main archive"));
    sync(first);
    first.now = afterFirstRound;
    addText(*a, QStringLiteral("in a delta file"));
    sync(first);
    first.deactivate();

    second.startEngine();
    ClipboardModel* b = &second.activate();
    // The restore waits on the delta file's download when the user disconnects.
    QString deltaID;
    for (const auto& file : live(itemPrefix))
        deltaID = file.id;
    ASSERT_FALSE(deltaID.isEmpty());
    server.holdDriveAnswers([deltaID](const FakeGoogleServer::Request& request) {
        return request.method == "GET" && request.path == QStringLiteral("/drive/v3/files/") + deltaID
            && request.query == QLatin1String("alt=media");
    });
    auto round = second.engine().round().syncNow(*b);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));
    second.engine().connection().disconnect();
    server.releaseDriveAnswers();
    awaitTask(std::move(round));

    EXPECT_TRUE(b->items().empty());
    EXPECT_TRUE(b->deletedRecordIDs().empty());
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Not connected"));
    EXPECT_FALSE(second.engine().activity().isSyncing());
    EXPECT_FALSE(second.engine().files().cachedArchive());
}

TEST_F(TwoComputers, AnItemRestoredAfterItsDeletionReachedBothStaysInBoth)
{
    first.startEngine();
    second.startEngine();
    ClipboardModel* a = &first.activate();
    addText(*a, QStringLiteral("keep me"));
    addText(*a, QStringLiteral("other"));
    sync(first);
    awaitTask(first.engine().browser().saveSnapshot(*a));
    ASSERT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Saved backup: "))) << first.engine().activity().status().toStdString();
    first.deactivate();
    ClipboardModel* b = &second.activate();
    sync(second);
    ASSERT_EQ(previews(*b), (QSet<QString>{"keep me", "other"}));
    second.deactivate();

    // Deleted on the first computer; the deletion reaches the second.
    a = &first.activate();
    a->remove(itemNamed(*a, QStringLiteral("keep me")));
    sync(first);
    first.deactivate();
    b = &second.activate();
    sync(second);
    ASSERT_EQ(previews(*b), QSet<QString>{QStringLiteral("other")});
    second.deactivate();

    // The first computer restores it from the dated backup.
    a = &first.activate();
    const std::optional<ClipboardDriveBackup> snapshot = listedBackup(first, false);
    ASSERT_TRUE(snapshot);
    awaitTask(first.engine().browser().openBackup(*snapshot));
    std::vector<CloudClipboardRecord> chosen;
    for (const CloudClipboardRecord& record : first.engine().browser().previewRecords())
        if (record.preview == QStringLiteral("keep me"))
            chosen.push_back(record);
    ASSERT_EQ(chosen.size(), 1u);
    awaitTask(first.engine().browser().restoreRecords(chosen, *a));
    ASSERT_EQ(previews(*a), (QSet<QString>{"keep me", "other"}));
    sync(first);
    // Uploaded again: the deleted copy's content does not count as backed up.
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · 0 identical skipped · ")))
        << first.engine().activity().status().toStdString();
    first.deactivate();

    // The second computer restores it from the current backup, where the first put it.
    b = &second.activate();
    sync(second);
    const std::optional<ClipboardDriveBackup> current = listedBackup(second, true);
    ASSERT_TRUE(current);
    awaitTask(second.engine().browser().openBackup(*current));
    ASSERT_TRUE(waitUntil([&] { return !second.engine().browser().isLoadingDeltaRecords(); }, 20'000));
    chosen.clear();
    for (const CloudClipboardRecord& record : second.engine().browser().previewRecords())
        if (record.preview == QStringLiteral("keep me"))
            chosen.push_back(record);
    ASSERT_EQ(chosen.size(), 1u);
    awaitTask(second.engine().browser().restoreRecords(chosen, *b));
    ASSERT_EQ(previews(*b), (QSet<QString>{"keep me", "other"}));
    second.deactivate();

    // Two more rounds on each computer, taking turns: it stays in both.
    for (int round = 0; round < 2; ++round) {
        for (SimulatedMachine* machine : {&first, &second}) {
            ClipboardModel& history = machine->activate();
            sync(*machine);
            EXPECT_EQ(previews(history), (QSet<QString>{"keep me", "other"})) << "round " << round;
            machine->deactivate();
        }
    }
}

// The second computer shows an item of the main backup; the first deletes it from the
// backup while the second's listings show neither the tombstone nor (for an item with an
// item file of its own) that its file went to the trash. What the second restores then is
// its user's new copy, which the tombstone must not take away once the listings show it.
// "base" is held only by the main archive, "later note" has an item file of its own.
class TwoComputersRestoring : public TwoComputers, public ::testing::WithParamInterface<const char*> {};

TEST_P(TwoComputersRestoring, AnItemRestoredWhileTheListingHidesItsDeletionStays)
{
    first.startEngine();
    second.startEngine();
    ClipboardModel* a = &first.activate();
    addText(*a, QStringLiteral("base"));
    sync(first);
    addText(*a, QStringLiteral("later note"));
    sync(first);
    ASSERT_EQ(live(itemPrefix).size(), 1u) << "the later item has an item file of its own";
    first.deactivate();

    const auto shownRecord = [](SimulatedMachine& machine, const QString& text) {
        const std::optional<ClipboardDriveBackup> current = listedBackup(machine, true);
        EXPECT_TRUE(current);
        if (current)
            awaitTask(machine.engine().browser().openBackup(*current));
        EXPECT_TRUE(waitUntil([&] { return !machine.engine().browser().isLoadingDeltaRecords(); }, 20'000));
        for (const CloudClipboardRecord& record : machine.engine().browser().previewRecords())
            if (record.preview == text)
                return record;
        ADD_FAILURE() << "no record " << text.toStdString();
        return CloudClipboardRecord();
    };
    const QString text = QString::fromUtf8(GetParam());
    ClipboardModel* b = &second.activate();
    const CloudClipboardRecord shown = shownRecord(second, text);
    second.deactivate();

    // What the deletion changes reaches listings only long after.
    a = &first.activate();
    const CloudClipboardRecord deleted = shownRecord(first, text);
    server.setListingLag([] { return 1000; });
    awaitTask(first.engine().deletion().deleteCloudRecord(deleted, *a));
    server.setListingLag([] { return 0; });
    ASSERT_EQ(first.engine().activity().status(), QStringLiteral("Item deleted from this Google Drive backup"));
    if (text == QStringLiteral("later note")) {
        ASSERT_TRUE(live(itemPrefix).empty()) << "its item file went to the trash";
    }
    first.deactivate();

    b = &second.activate();
    awaitTask(second.engine().browser().restoreRecords({shown}, *b));
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Restored 1 items · 0 identical items skipped"));
    ASSERT_EQ(previews(*b), QSet<QString>{text});
    EXPECT_NE(itemNamed(*b, text).id, shown.id) << "a copy of its own, not the deleted record";

    // Once the listings show the deletion, the restored copy stays and is backed up.
    server.catchUpListings();
    sync(second);
    sync(second);
    EXPECT_EQ(previews(*b), (QSet<QString>{"base", "later note"}));
    EXPECT_TRUE(backedUp().contains(text));
    second.deactivate();
}

INSTANTIATE_TEST_SUITE_P(Items, TwoComputersRestoring, ::testing::Values("later note", "base"));

TEST_F(TwoComputers, TwoFirstRoundsAtOnceLoseNeitherComputersItems)
{
    ASSERT_NO_FATAL_FAILURE(twoFirstRoundsAtOnce());

    // The next rounds take both archives for the backup and keep one.
    sync(first);
    sync(second);
    EXPECT_EQ(live(mainName).size(), 1u);
    EXPECT_EQ(backedUp(), (QSet<QString>{"made on the first computer", "made on the second computer"}));
    first.deactivate();
    second.deactivate();

    SimulatedMachine fresh{server, QStringLiteral("fresh"), historyKeys};
    fresh.startEngine();
    ClipboardModel& restored = fresh.activate();
    sync(fresh);
    EXPECT_EQ(previews(restored), (QSet<QString>{"made on the first computer", "made on the second computer"}));
}

// Two main archives stand side by side until a later round keeps one: deleting the main
// backup meanwhile deletes both, or the backup would come back from the other one.
TEST_F(TwoComputers, DeletingTheMainBackupWhileTwoMainArchivesStandTrashesBoth)
{
    ASSERT_NO_FATAL_FAILURE(twoFirstRoundsAtOnce());
    const std::optional<ClipboardDriveBackup> shown = listedBackup(first, true);
    ASSERT_TRUE(shown);
    awaitTask(first.engine().deletion().deleteBackup(*shown));
    EXPECT_EQ(first.engine().activity().status(),
              QStringLiteral("Backup moved to Google Drive Trash. Auto sync is paused; local history is kept."));
    EXPECT_TRUE(live(mainName).empty());
    first.deactivate();
    second.deactivate();
    SimulatedMachine fresh{server, QStringLiteral("fresh"), historyKeys};
    fresh.startEngine();
    ClipboardModel& restored = fresh.activate();
    sync(fresh);
    EXPECT_TRUE(previews(restored).isEmpty());
}

// The 30-day expiry is one computer's retention: it removes expired items there and
// keeps them from coming back there, but never deletes them on a computer that keeps them,
// whatever that computer's clock says. A deletion by the user still reaches every computer.
TEST_F(TwoComputers, TheExpiryOfOneComputerNeverDeletesOnAnother)
{
    constexpr double day = 86400.0;
    struct Case {
        const char* name;
        std::vector<double> agesOnTheSecond; // of the items the second computer keeps, by its clock
        double firstClockAhead = 0;          // of the first computer's clock, when it turns the expiry on
        bool firstHeldThemBefore = false;    // synced them with the expiry off first
    };
    const std::vector<Case> cases{
        {"joining while the backup holds items 60 days old", {60 * day, 60 * day, 60 * day, 60 * day}},
        {"a clock 45 days ahead, items 2 days old and one a minute old",
         {2 * day, 2 * day, 2 * day, 2 * day, 60}, 45 * day},
        {"items that expire there after it synced them", {day, day, day}, 31 * day, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PairOnItsOwnDrive pair{QStringLiteral("keeper"), QStringLiteral("expiring"), historyKeys};
        SimulatedMachine& keeper = pair.first;
        SimulatedMachine& expiring = pair.second;
        const Timestamp start = keeper.now;
        QSet<QString> kept;
        ClipboardModel* b = &keeper.activate();
        for (std::size_t i = 0; i < row.agesOnTheSecond.size(); ++i) {
            keeper.now = start.addingSeconds(-row.agesOnTheSecond[i]);
            kept.insert(QStringLiteral("kept %1").arg(i));
            addText(*b, QStringLiteral("kept %1").arg(i));
        }
        awaitTask(keeper.engine().round().syncNow(*b));
        keeper.deactivate();

        ClipboardModel* a = &expiring.activate();
        if (row.firstHeldThemBefore) {
            awaitTask(expiring.engine().round().syncNow(*a));
            ASSERT_EQ(previews(*a), kept);
        }
        expiring.now = start.addingSeconds(row.firstClockAhead);
        Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, true);
        addText(*a, QStringLiteral("made on the expiring computer"));
        awaitTask(expiring.engine().round().syncNow(*a));
        awaitTask(expiring.engine().round().syncNow(*a));
        // Not brought in to be removed again, round after round, nor sent as deletions.
        EXPECT_EQ(previews(*a), QSet<QString>{QStringLiteral("made on the expiring computer")});
        EXPECT_EQ(expiring.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
        EXPECT_TRUE(a->deletedRecordIDs().empty());
        expiring.deactivate();

        b = &keeper.activate();
        awaitTask(keeper.engine().round().syncNow(*b));
        EXPECT_EQ(previews(*b), kept + QSet<QString>{QStringLiteral("made on the expiring computer")});
        keeper.deactivate();

        // The user's own deletion on the expiring computer reaches the other one.
        a = &expiring.activate();
        a->remove(itemNamed(*a, QStringLiteral("made on the expiring computer")));
        awaitTask(expiring.engine().round().syncNow(*a));
        expiring.deactivate();
        b = &keeper.activate();
        awaitTask(keeper.engine().round().syncNow(*b));
        EXPECT_EQ(previews(*b), kept);
        keeper.deactivate();
    }
}

// Deleting the main backup pauses automatic sync before the first file goes to the trash:
// a program ended in between would start again with automatic rounds that write the
// backup anew from its history. A trash that fails leaves automatic sync as it was.
TEST_F(TwoComputers, DeletingTheMainBackupPausesAutomaticSyncBeforeAnythingGoesToTheTrash)
{
    first.startEngine();
    ClipboardModel& a = first.activate();
    addText(a, QStringLiteral("kept here"));
    sync(first);
    const std::optional<ClipboardDriveBackup> shown = listedBackup(first, true);
    ASSERT_TRUE(shown);

    server.failTrashRequests(503, R"({"error":{"code":503,"message":"Backend Error"}})");
    awaitTask(first.engine().deletion().deleteBackup(*shown));
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Delete failed: "))) << first.engine().activity().status().toStdString();
    EXPECT_TRUE(Settings::read(first.engineDefaults(), Settings::autoSync));
    server.failTrashRequests(0, {});

    server.holdDriveAnswers([](const FakeGoogleServer::Request& request) {
        return request.method == "PATCH" && request.body.contains("\"trashed\":true");
    });
    auto deleting = first.engine().deletion().deleteBackup(*shown);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));
    EXPECT_FALSE(Settings::read(first.engineDefaults(), Settings::autoSync)) << "paused while the trash is under way";
    server.releaseDriveAnswers();
    awaitTask(std::move(deleting));
    EXPECT_FALSE(Settings::read(first.engineDefaults(), Settings::autoSync));
    EXPECT_TRUE(live(mainName).empty());
}

// The same text copied on two computers: each one's "Synced" covers its item by a record
// of its own, so the other computer's deletion of its own copy never takes this one's
// away, whichever file held the other copy and whichever path the round took.
TEST_F(TwoComputers, AnItemIdenticalToAnotherComputersIsBackedUpUnderItsOwnRecord)
{
    struct Case {
        const char* name;
        bool inTheMainArchive; // else in the other computer's item file
        bool fullRound;        // the copying computer's round writes a main archive
        const char* status;    // how the copying computer's round begins its status
    };
    const std::vector<Case> cases{
        {"held by the other computer's item file", false, false, "Synced 2 new items · 0 identical skipped · "},
        {"held by the main archive", true, false, "Synced 2 new items · 0 identical skipped · "},
        {"met by a round that writes the main archive", true, true, "Synced 4 cloud items · 0 identical items skipped · "},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PairOnItsOwnDrive pair{QStringLiteral("maker"), QStringLiteral("copier"), historyKeys};
        SimulatedMachine& maker = pair.first;
        SimulatedMachine& copier = pair.second;
        ClipboardModel* a = &maker.activate();
        addText(*a, QStringLiteral("base"));
        if (!row.inTheMainArchive)
            awaitTask(maker.engine().round().syncNow(*a));
        maker.now = afterFirstRound;
        addText(*a, QStringLiteral("shared secret"));
        const QUuid makersCopy = itemNamed(*a, QStringLiteral("shared secret")).id;
        awaitTask(maker.engine().round().syncNow(*a));
        maker.deactivate();

        // The copier has the maker's copy, then copies the same text.
        ClipboardModel* b = &copier.activate();
        awaitTask(copier.engine().round().syncNow(*b));
        ASSERT_EQ(previews(*b), (QSet<QString>{"base", "shared secret"}));
        copier.now = afterFirstRound.addingSeconds(60);
        addText(*b, QStringLiteral("the copier's own"));
        copier.now = copier.now.addingSeconds(1);
        addText(*b, QStringLiteral("shared secret"));
        if (row.fullRound)
            for (const auto& file : testing::liveFilesStartingWith(pair.drive, mainName))
                pair.drive.hideModifiedTime(file.id);
        awaitTask(copier.engine().round().syncNow(*b));
        EXPECT_TRUE(copier.engine().activity().status().startsWith(QString::fromUtf8(row.status)))
            << copier.engine().activity().status().toStdString();
        copier.deactivate();

        // The maker deletes its own copy; its round sends the deletion.
        a = &maker.activate();
        a->remove(ClipboardRecord{makersCopy, ClipboardKind::text, QStringLiteral("shared secret"), {}, {}, false, {}});
        awaitTask(maker.engine().round().syncNow(*a));
        maker.deactivate();

        // The copier never syncs again: a new computer still restores its copy.
        EXPECT_EQ(freshRestore(&pair.drive), (QSet<QString>{"base", "the copier's own", "shared secret"}));
    }
}

// A repeat of this computer's own older item goes up under its own id, whichever path the
// round takes: another computer may delete that older item (it came there with a round),
// and the repeat, still kept here, must stay on Drive after it.
TEST_F(TwoComputers, ARepeatOfThisComputersOlderItemOutlivesItsDeletionElsewhere)
{
    struct Case {
        const char* name;
        bool fullRound;     // the repeating computer's round writes a main archive
        const char* status; // how that round begins its status
    };
    for (const Case& row : {Case{"a round that uploads item files", false, "Synced 2 new items · 0 identical skipped · "},
                            Case{"a round that writes the main archive", true, "Synced 4 cloud items · 0 identical items skipped · "}}) {
        SCOPED_TRACE(row.name);
        PairOnItsOwnDrive pair{QStringLiteral("repeating"), QStringLiteral("deleting"), historyKeys};
        SimulatedMachine& repeating = pair.first;
        SimulatedMachine& deleting = pair.second;
        ClipboardModel* b = &repeating.activate();
        addText(*b, QStringLiteral("base"));
        addText(*b, QStringLiteral("mine"));
        sync(repeating);
        const QUuid older = itemNamed(*b, QStringLiteral("mine")).id;
        // Both open at once: the repeating computer's history stays as it is.
        ClipboardModel* a = &deleting.activate();
        sync(deleting);
        ASSERT_EQ(itemNamed(*a, QStringLiteral("mine")).id, older);

        // Not the top item when copied again, so the history keeps it as a new item.
        if (row.fullRound)
            for (const auto& file : testing::liveFilesStartingWith(pair.drive, mainName))
                pair.drive.hideModifiedTime(file.id);
        copyLaterAndSync(repeating, *b, {"other", "mine"});
        EXPECT_TRUE(repeating.engine().activity().status().startsWith(QString::fromUtf8(row.status)))
            << repeating.engine().activity().status().toStdString();

        // The other computer's user deletes the older copy, the one it came to hold.
        a->remove(ClipboardRecord{older, ClipboardKind::text, QStringLiteral("mine"), {}, {}, false, {}});
        sync(deleting);
        EXPECT_EQ(previews(*a), (QSet<QString>{"base", "other", "mine"}));
        deleting.deactivate();
        repeating.deactivate();

        // The repeating computer never syncs again: a new computer still restores its repeat.
        EXPECT_EQ(freshRestore(&pair.drive), (QSet<QString>{"base", "other", "mine"}));
    }
}

// A round that writes the whole main archive (the listed one gives no modification time)
// still takes the deletions another computer sent: the deleted item leaves the history
// that holds it and never comes into a new one, and the new main archive does not hold it.
TEST_F(TwoComputers, ARoundThatWritesTheMainArchiveTakesTheDeletionsOfOtherComputers)
{
    for (const bool heldTheItem : {true, false}) {
        SCOPED_TRACE(heldTheItem ? "a computer that holds the item" : "a new computer");
        PairOnItsOwnDrive pair{QStringLiteral("writer"), QStringLiteral("deleter"), historyKeys};
        SimulatedMachine& writer = pair.first;
        SimulatedMachine& deleter = pair.second;
        ClipboardModel* a = &writer.activate();
        addText(*a, QStringLiteral("kept"));
        writer.now = writer.now.addingSeconds(1);
        addText(*a, QStringLiteral("going"));
        awaitTask(writer.engine().round().syncNow(*a));
        writer.deactivate();

        ClipboardModel& b = deleter.activate();
        awaitTask(deleter.engine().round().syncNow(b));
        b.remove(itemNamed(b, QStringLiteral("going")));
        awaitTask(deleter.engine().round().syncNow(b));
        deleter.deactivate();
        ASSERT_TRUE(previews(testing::mainArchiveOn(pair.drive).records).contains(QStringLiteral("going")));

        for (const auto& file : testing::liveFilesStartingWith(pair.drive, mainName))
            pair.drive.hideModifiedTime(file.id);
        SimulatedMachine fresh{pair.drive, QStringLiteral("fresh"), historyKeys};
        SimulatedMachine& writing = heldTheItem ? writer : fresh;
        if (!heldTheItem)
            fresh.startEngine();
        a = &writing.activate();
        awaitTask(writing.engine().round().syncNow(*a));
        EXPECT_TRUE(writing.engine().activity().status().startsWith(QStringLiteral("Synced "))) << writing.engine().activity().status().toStdString();
        EXPECT_EQ(previews(*a), QSet<QString>{QStringLiteral("kept")});
        writing.deactivate();
        for (const auto& file : testing::liveFilesStartingWith(pair.drive, mainName)) {
            const auto archive = CloudClipboardArchive::decode(file.content);
            ASSERT_TRUE(archive);
            if (file.listsModifiedTime) {
                EXPECT_EQ(previews(archive->records), QSet<QString>{QStringLiteral("kept")});
            }
        }
    }
}

// A round whose upload is slow while another computer deletes the whole backup: the
// archive it read went to the trash before its last listing, so its older items are in no
// file on Drive. It says nothing is synced, and the round that follows writes them anew.
TEST_F(TwoComputers, ARoundDuringADeletionOfTheBackupClaimsOnlyWhatLiveFilesHold)
{
    struct Case {
        const char* name;
        bool deletesAnItem;  // the slow upload is the deletions file, not an item file
        bool trashSeenLate;  // the slow computer's listings still show the trashed files
    };
    for (const Case& row : {Case{"a slow item file", false, false}, Case{"a slow deletions file", true, false},
                            Case{"a slow item file, the trash seen late", false, true},
                            Case{"a slow deletions file, the trash seen late", true, true}}) {
        SCOPED_TRACE(row.name);
        PairOnItsOwnDrive pair{QStringLiteral("slow"), QStringLiteral("deleting"), historyKeys};
        FakeGoogleServer& drive = pair.drive;
        SimulatedMachine& slow = pair.first;
        SimulatedMachine& deleting = pair.second;
        ClipboardModel* a = &slow.activate();
        for (const char* text : {"older 1", "older 2", "going"}) {
            slow.now = slow.now.addingSeconds(1);
            addText(*a, QString::fromUtf8(text));
        }
        awaitTask(slow.engine().round().syncNow(*a));
        slow.now = afterFirstRound;
        if (row.deletesAnItem)
            a->remove(itemNamed(*a, QStringLiteral("going")));
        else
            addText(*a, QStringLiteral("new"));
        drive.holdDriveAnswers([](const FakeGoogleServer::Request& request) {
            return request.header("Authorization") == "Bearer access-slow" && request.method == "POST"
                && request.path == QStringLiteral("/upload/drive/v3/files");
        });
        auto slowRound = slow.engine().round().syncNow(*a);
        ASSERT_TRUE(waitUntil([&] { return drive.heldAnswers() == 1; }, 20'000));

        if (row.trashSeenLate)
            drive.setListingLag([] { return 1'000'000; });
        ASSERT_NO_FATAL_FAILURE(deleteMainBackup(deleting, drive));
        drive.setListingLag([] { return 0; });

        drive.releaseDriveAnswers();
        awaitTask(std::move(slowRound));
        if (row.trashSeenLate) {
            const auto files = drive.files();
            ASSERT_TRUE(std::any_of(files.begin(), files.end(), [&drive](const FakeGoogleServer::File& file) {
                return file.trashed && file.name == mainName && drive.isListedFor(QStringLiteral("access-slow"), file.id);
            }));
        }
        const QString status = slow.engine().activity().status();
        EXPECT_FALSE(status.startsWith(QStringLiteral("Synced ")) || status == QStringLiteral("Google Drive backup is up to date"))
            << status.toStdString();

        awaitTask(slow.engine().round().syncNow(*a));
        EXPECT_TRUE(slow.engine().activity().status().startsWith(QStringLiteral("Synced "))) << slow.engine().activity().status().toStdString();
        const auto mains = testing::liveFilesStartingWith(drive, mainName);
        ASSERT_EQ(mains.size(), 1u);
        const auto written = CloudClipboardArchive::decode(mains.front().content);
        ASSERT_TRUE(written);
        EXPECT_EQ(previews(written->records), previews(*a));
    }
}

// An item file this computer uploaded went to the trash with the whole backup, deleted on
// another computer: its content is no longer backed up, and the next round uploads it
// again instead of skipping it as identical to a record no file holds.
TEST_F(TwoComputers, AnItemWhoseFileWentWithTheDeletedBackupIsUploadedAgain)
{
    first.startEngine();
    second.startEngine();
    ClipboardModel* a = &first.activate();
    addText(*a, QStringLiteral("a0"));
    sync(first);
    first.now = afterFirstRound;
    addText(*a, QStringLiteral("a1"));
    sync(first);
    ASSERT_EQ(live(itemPrefix).size(), 1u);
    first.deactivate();

    ClipboardModel* b = &second.activate();
    sync(second);
    const std::optional<ClipboardDriveBackup> main = listedBackup(second, true);
    ASSERT_TRUE(main);
    awaitTask(second.engine().deletion().deleteBackup(*main));
    ASSERT_TRUE(live(itemPrefix).empty());
    (void)b;
    second.deactivate();

    // A third computer starts a new backup without the first computer's items.
    SimulatedMachine third{server, QStringLiteral("third"), historyKeys};
    third.startEngine();
    ClipboardModel& c = third.activate();
    addText(c, QStringLiteral("t0"));
    sync(third);
    third.deactivate();

    a = &first.activate();
    sync(first);
    const QString status = first.engine().activity().status();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Synced 2 new items · 0 identical skipped · "))) << status.toStdString();
    EXPECT_EQ(backedUp(), (QSet<QString>{"t0", "a0", "a1"}));
}

// A tombstone in the main archive only (a full round writes its tombstones there, and
// deleting the backup took the deletions file with it): a delta round deletes the item
// here too, as a restore does, instead of uploading it again for every reader to drop.
TEST_F(TwoComputers, AnItemTheMainArchiveNamesAsDeletedLeavesTheHistoryAndIsNotUploaded)
{
    first.startEngine();
    ClipboardModel& a = first.activate();
    addText(a, QStringLiteral("deleted elsewhere"));
    CloudClipboardArchive main;
    CloudClipboardRecord kept;
    kept.id = QUuid::createUuid();
    kept.kind = ClipboardKind::text;
    kept.preview = QStringLiteral("kept");
    kept.payload = QByteArrayLiteral("kept");
    main.records.push_back(kept);
    main.deletedIDs.insert(itemNamed(a, QStringLiteral("deleted elsewhere")).id);
    server.addFile(mainName, {{QStringLiteral("kelmarClipboardArchive"), QStringLiteral("1")}}, main.encoded());
    sync(first);
    EXPECT_EQ(previews(a), QSet<QString>{QStringLiteral("kept")}) << first.engine().activity().status().toStdString();
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
    EXPECT_TRUE(live(itemPrefix).empty());
    first.deactivate();
    EXPECT_EQ(freshRestore(), QSet<QString>{QStringLiteral("kept")});
}

TEST_F(TwoComputers, AMainArchiveRewrittenAfterItsMergeGoesOnlyOnceTheKeptArchiveHoldsItsNewItem)
{
    ASSERT_NO_FATAL_FAILURE(twoFirstRoundsAtOnce());
    ClipboardModel& a = first.model();
    const auto mains = live(mainName);
    const QString keptID = std::min(mains.at(0).id, mains.at(1).id);
    const QString otherID = std::max(mains.at(0).id, mains.at(1).id);

    // The merge's new archive is a slow upload; meanwhile another computer (an older
    // version, which writes the archive it read) rewrites the other one with a new item.
    server.holdDriveAnswers([](const FakeGoogleServer::Request& request) {
        return request.method == "POST" && request.body.contains("\"name\":\"Kelmar Clipboard History Backup.json\"");
    });
    auto merging = first.engine().round().syncNow(a);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));
    auto other = CloudClipboardArchive::decode(mains.at(mains.at(0).id == otherID ? 0 : 1).content);
    ASSERT_TRUE(other);
    CloudClipboardRecord added = other->records.front();
    added.id = QUuid::createUuid();
    added.preview = QStringLiteral("written meanwhile");
    added.payload = QByteArrayLiteral("written meanwhile");
    other->records.insert(other->records.begin(), added);
    server.acceptAccessToken(QStringLiteral("another-computer"));
    std::unique_ptr<QNetworkAccessManager> session(DriveFileClient::makeSession(nullptr));
    DriveFileClient another{session.get(), server.origin(), []() -> QCoro::Task<Expected<QString, SyncError>> {
                                co_return QStringLiteral("another-computer");
                            }};
    ASSERT_TRUE(awaitTask(another.updateBackup(otherID, other->encoded())));
    server.releaseDriveAnswers();
    awaitTask(std::move(merging));
    EXPECT_EQ(trashedMains(), 0) << "the merge trashes nothing";

    // Later rounds find the rewritten archive holds an item the merged one lacks: it goes
    // only once an archive that holds it is on Drive.
    for (int round = 0; round < 3; ++round)
        sync(first);
    EXPECT_EQ(live(mainName).size(), 1u);
    EXPECT_EQ(backedUp(), (QSet<QString>{"made on the first computer", "made on the second computer", "written meanwhile"}));
    bool otherTrashed = false;
    for (const auto& file : server.files())
        otherTrashed = otherTrashed || (file.id == otherID && file.trashed);
    EXPECT_TRUE(otherTrashed);
    EXPECT_NE(live(mainName).front().id, keptID);
    EXPECT_TRUE(previews(a).contains(QStringLiteral("written meanwhile"))) << first.engine().activity().status().toStdString();
}

TEST_F(TwoComputers, AnItemRestoredFromADatedBackupAfterAnotherComputerDeletedItStays)
{
    first.startEngine();
    second.startEngine();
    ClipboardModel& a = first.activate();
    addText(a, QStringLiteral("on the first computer"));
    sync(first);
    ClipboardModel& b = second.activate();
    sync(second);
    // The first computer reads the deletions file before it names x.
    sync(first);
    second.now = afterFirstRound;
    addText(b, QStringLiteral("x"));
    awaitTask(second.engine().browser().saveSnapshot(b));
    b.remove(itemNamed(b, QStringLiteral("x")));
    sync(second);
    ASSERT_FALSE(live(testing::deletionsName).empty());

    const std::optional<ClipboardDriveBackup> dated = listedBackup(first, false);
    ASSERT_TRUE(dated);
    awaitTask(first.engine().browser().openBackup(*dated));
    std::vector<CloudClipboardRecord> chosen;
    for (const CloudClipboardRecord& record : first.engine().browser().previewRecords())
        if (record.preview == QStringLiteral("x"))
            chosen.push_back(record);
    ASSERT_EQ(chosen.size(), 1u);

    // The restore has the engine's turn while it reads the deletions file: a round
    // asked for meanwhile does not start.
    const QString deletionsID = live(testing::deletionsName).front().id;
    server.holdDriveAnswers([deletionsID](const FakeGoogleServer::Request& request) {
        return request.method == "GET" && request.path == QStringLiteral("/drive/v3/files/") + deletionsID
            && request.query == QLatin1String("alt=media");
    });
    auto restoring = first.engine().browser().restoreRecords(chosen, a);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));
    EXPECT_TRUE(first.engine().activity().isSyncing());
    const int requestsBefore = static_cast<int>(server.requests().size());
    awaitTask(first.engine().round().syncNow(a));
    EXPECT_EQ(server.requests().size(), requestsBefore);
    server.releaseDriveAnswers();
    awaitTask(std::move(restoring));
    EXPECT_FALSE(first.engine().activity().isSyncing());
    ASSERT_TRUE(previews(a).contains(QStringLiteral("x"))) << first.engine().activity().status().toStdString();

    for (int round = 0; round < 2; ++round) {
        sync(first);
        sync(second);
        EXPECT_TRUE(previews(a).contains(QStringLiteral("x"))) << "round " << round;
    }
    EXPECT_TRUE(backedUp().contains(QStringLiteral("x")));
}

TEST_F(TwoComputers, ARestoreThatCouldNotLoadAFileSaysWhichAndALaterRoundBringsItsItem)
{
    first.startEngine();
    ClipboardModel& a = first.activate();
    addText(a, QStringLiteral("in the main archive"));
    sync(first);
    copyLaterAndSync(first, a, {"one", "two", "three"});
    const auto itemFiles = live(itemPrefix);
    ASSERT_EQ(itemFiles.size(), 3u);
    first.deactivate();

    // On a fresh computer the download of the first item file fails.
    second.startEngine();
    ClipboardModel& b = second.activate();
    const QString failingID = itemFiles.front().id;
    const QString failingName = itemFiles.front().name;
    server.interceptDriveRequests([failingID](const FakeGoogleServer::Request& request) {
        FakeGoogleServer::Interception interception;
        if (request.method == "GET" && request.path == QStringLiteral("/drive/v3/files/") + failingID
            && request.query == QLatin1String("alt=media")) {
            interception.kind = FakeGoogleServer::Interception::Kind::fail;
            interception.status = 500;
            interception.body = QByteArrayLiteral("{\"error\":{\"code\":500,\"message\":\"Backend Error\"}}");
        }
        return interception;
    });
    sync(second);
    const QString status = second.engine().activity().status();
    EXPECT_EQ(status, QStringLiteral("Restored 3 items from Google Drive · 1 backed-up items could not be loaded: ") + failingName)
        << status.toStdString();
    EXPECT_EQ(previews(b).size(), 3u) << "the files after the failing one are restored too";

    // The failure ends; the next round brings the missing item.
    server.interceptDriveRequests({});
    sync(second);
    EXPECT_EQ(previews(b), (QSet<QString>{"in the main archive", "one", "two", "three"}));
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
}

// Item files this version cannot read: damaged, or written by a newer version.
// A computer's first round is served the deletions file damaged: its tombstones are
// unknown, so no backed-up record comes into the history, restored into an empty one or
// pulled into one with copies of its own, until every deletions file listed can be read.
// The deleted item never comes back; the kept one comes with the round that reads it. So
// too when the round writes the whole main archive (the listed one gives no modification
// time).
class AFirstRoundThatCannotReadTheDeletionsFile : public TwoComputers,
                                                 public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(AFirstRoundThatCannotReadTheDeletionsFile, BringsInNothingItMayDelete)
{
    const auto [ownCopy, writesTheMainArchive] = GetParam();
    first.startEngine();
    ClipboardModel& a = first.activate();
    addText(a, QStringLiteral("kept"));
    addText(a, QStringLiteral("deleted"));
    sync(first);
    a.remove(itemNamed(a, QStringLiteral("deleted")));
    sync(first);
    ASSERT_EQ(live(testing::deletionsName).size(), 1u);
    const QString deletionsID = live(testing::deletionsName).front().id;
    first.deactivate();
    if (writesTheMainArchive)
        for (const auto& file : live(mainName))
            server.hideModifiedTime(file.id);

    second.startEngine();
    ClipboardModel* const b = &second.activate();
    if (ownCopy)
        addText(*b, QStringLiteral("mine"));
    const QSet<QString> own = ownCopy ? QSet<QString>{QStringLiteral("mine")} : QSet<QString>();
    // Served damaged throughout the first round.
    bool damaging = true;
    bool damaged = false;
    server.interceptDriveRequests([&](const FakeGoogleServer::Request& request) {
        FakeGoogleServer::Interception interception;
        if (damaging && request.method == "GET" && request.path == QStringLiteral("/drive/v3/files/") + deletionsID
            && request.query == QLatin1String("alt=media")) {
            damaged = true;
            interception.kind = FakeGoogleServer::Interception::Kind::fail;
            interception.status = 200;
            interception.body = QByteArrayLiteral("{\"version\":1,\"records\":[],\"deletedIDs\":[\"");
        }
        return interception;
    });
    sync(second);
    QString status = second.engine().activity().status();
    const QString named = QStringLiteral(" · 1 backed-up items could not be loaded: ") + testing::deletionsName;
    EXPECT_TRUE(damaged);
    EXPECT_EQ(previews(*b), own) << status.toStdString();
    EXPECT_TRUE(status.endsWith(named)) << status.toStdString();
    if (!ownCopy && !writesTheMainArchive) {
        EXPECT_EQ(status, QStringLiteral("Restored 0 items from Google Drive") + named);
    }

    // The next round reads the deletions file: the kept item comes, the deleted one never.
    damaging = false;
    sync(second);
    status = second.engine().activity().status();
    EXPECT_EQ(previews(*b), own + QSet<QString>{QStringLiteral("kept")}) << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("could not be loaded"))) << status.toStdString();
    sync(second);
    EXPECT_EQ(previews(*b), own + QSet<QString>{QStringLiteral("kept")});
}

INSTANTIATE_TEST_SUITE_P(Histories, AFirstRoundThatCannotReadTheDeletionsFile, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "WithACopyOfItsOwn" : "Empty")
                                 + (std::get<1>(info.param) ? "WritingTheMainArchive" : "");
                         });

class TwoComputersWithAnUnreadableItemFile : public TwoComputers, public ::testing::WithParamInterface<QByteArray> {};

TEST_P(TwoComputersWithAnUnreadableItemFile, IsLeftOnDriveReportedOnceAndNeverStopsTheFold)
{
    first.startEngine(4000, 2);
    ClipboardModel& a = first.activate();
    addText(a, QStringLiteral("base"));
    sync(first);
    const QString unreadableName = itemPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    server.addFile(unreadableName, deltaMarker, GetParam());

    first.now = afterFirstRound;
    for (const char* text : {"f1", "f2", "f3"}) {
        first.now = first.now.addingSeconds(1);
        addText(a, QString::fromUtf8(text));
    }
    sync(first);
    QString status = first.engine().activity().status();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Synced 3 new items · 0 identical skipped · "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(" · 1 backed-up items could not be loaded: ") + unreadableName)) << status.toStdString();
    sync(first); // the next round trashes what the new main archive holds
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
    ASSERT_EQ(live(itemPrefix).size(), 1u) << "the readable item files are folded";
    EXPECT_EQ(live(itemPrefix).front().name, unreadableName);
    EXPECT_EQ(previews(mainOnDrive().records), (QSet<QString>{"base", "f1", "f2", "f3"}));

    // Reported once: the next rounds skip it without a word, and fold again.
    for (const char* text : {"g1", "g2", "g3"}) {
        first.now = first.now.addingSeconds(1);
        addText(a, QString::fromUtf8(text));
    }
    sync(first);
    status = first.engine().activity().status();
    EXPECT_FALSE(status.contains(QStringLiteral("could not be loaded"))) << status.toStdString();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Synced 3 new items · "))) << status.toStdString();
    sync(first);
    EXPECT_EQ(live(itemPrefix).size(), 1u);
    EXPECT_EQ(previews(mainOnDrive().records), (QSet<QString>{"base", "f1", "f2", "f3", "g1", "g2", "g3"}));
}

INSTANTIATE_TEST_SUITE_P(Files, TwoComputersWithAnUnreadableItemFile,
                         ::testing::Values(QByteArrayLiteral("{\"version\":1,\"records\":[{\"id\""),
                                           QByteArrayLiteral("{\"version\":2,\"records\":[],\"deletedIDs\":[]}")),
                         [](const auto& info) { return info.index == 0 ? "Damaged" : "FromANewerVersion"; });

} // namespace drive_two_computers_tests
} // namespace kelmar
