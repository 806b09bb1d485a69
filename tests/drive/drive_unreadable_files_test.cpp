// Backup files this version cannot read, of every kind: a second main archive (newer or
// with the lower id), a second deletions file (the one written to before) and an item
// file, each from a later version or cut short. Whatever reads the backup (a round, a
// fresh computer's restore, restoring chosen records, a fold, browsing) leaves such a
// file on Drive as it is, names it once where it read it, and gets everything else. A
// file listed larger than any backup file is one too, and is never downloaded. A
// deletions file is the one exception to "everything else": its tombstones are unknown,
// so while it stands no backed-up record comes into the history (they wait on Drive),
// and each round that holds records back for it names it.
#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_google_drive_sync.h"

#include "history/clipboard_model.h"
#include "history/cloud_clipboard_archive_files.h"
#include "drive_test_names.h"
#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace drive_unreadable_files_tests {

using testing::addText;
using testing::archiveMarker;
using testing::archiveOf;
using testing::awaitTask;
using testing::deletionsName;
using testing::deltaMarker;
using testing::mainName;
using testing::previews;
using testing::FakeGoogleServer;
using testing::SimulatedMachine;
using testing::textRecord;

const QString notLoaded = QStringLiteral("could not be loaded: ");

enum class Role { newerMainArchive, olderMainArchive, deletionsFile, itemFile };
enum class Fault { laterVersion, cut, listedTooLarge };
enum class Operation { round, freshRestore, restoreChosen, fold, browse };

struct Case final {
    Role role;
    Fault fault;
    Operation operation;
};

std::string caseText(const Case& c)
{
    static const char* roles[] = {"NewerMainArchive", "OlderMainArchive", "DeletionsFile", "ItemFile"};
    static const char* faults[] = {"LaterVersion", "Cut", "ListedTooLarge"};
    static const char* operations[] = {"Round", "FreshRestore", "RestoreChosen", "Fold", "Browse"};
    return std::string(roles[int(c.role)]) + faults[int(c.fault)] + operations[int(c.operation)];
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << caseText(c);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return caseText(info.param);
}

class UnreadableBackupFile : public ::testing::TestWithParam<Case> {
protected:
    FakeGoogleServer server;
    SimulatedMachine machine{server, QStringLiteral("reader")};
    // The readable backup: a record in the main archive, one in an item file, and one in
    // the main archive that the deletions file deletes.
    CloudClipboardRecord inMain = textRecord(QStringLiteral("in main"), 1000, true);
    CloudClipboardRecord inItemFile = textRecord(QStringLiteral("in item file"), 2000, true);
    CloudClipboardRecord deleted = textRecord(QStringLiteral("deleted"), 1500, true);
    QString unreadableID;
    QString unreadableName;
    QByteArray unreadableContent;

    ~UnreadableBackupFile() override
    {
        EXPECT_TRUE(testing::waitUntil([&] {
            return !machine.engine().activity().isSyncing() && !machine.engine().browser().isLoadingDeltaRecords();
        }, 10000));
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    // The file, as this version could not read it.
    QByteArray faulty(const QByteArray& readable) const
    {
        switch (GetParam().fault) {
        case Fault::laterVersion: return QByteArrayLiteral("{\"version\":2,\"records\":[],\"deletedIDs\":[]}");
        case Fault::cut: return readable.left(readable.size() / 2);
        case Fault::listedTooLarge: return readable;
        }
        return readable;
    }

    void addUnreadable(const QString& name, const QMap<QString, QString>& marker, const QByteArray& readable)
    {
        unreadableName = name;
        unreadableContent = faulty(readable);
        if (GetParam().fault == Fault::listedTooLarge)
            unreadableID = server.addGeneratedFile(name, marker, unreadableContent, unreadableContent.size(),
                                                   DriveBackupFileSize::largestFileBytes + 1);
        else
            unreadableID = server.addFile(name, marker, unreadableContent);
    }

    int downloadsOfUnreadable() const
    {
        int count = 0;
        for (const FakeGoogleServer::Request& request : server.requests())
            if (request.path == QStringLiteral("/drive/v3/files/") + unreadableID && request.query == QLatin1String("alt=media"))
                ++count;
        return count;
    }

    void prepareDrive()
    {
        const Role role = GetParam().role;
        const QByteArray mainContent = archiveOf({inMain, deleted});
        const QByteArray deletionsContent = archiveOf({}, {deleted.id});
        // Created first, a file has the lower id; created last, the newer modification time.
        if (role == Role::olderMainArchive)
            addUnreadable(mainName, archiveMarker, mainContent);
        if (role == Role::deletionsFile)
            addUnreadable(deletionsName, deltaMarker, deletionsContent);
        server.addFile(mainName, archiveMarker, mainContent);
        server.addFile(deletionsName, deltaMarker, deletionsContent);
        server.addFile(CloudClipboardArchiveFiles::deltaFileName(inItemFile.id), deltaMarker, archiveOf({inItemFile}));
        if (role == Role::newerMainArchive)
            addUnreadable(mainName, archiveMarker, mainContent);
        if (role == Role::itemFile) {
            const CloudClipboardRecord record = textRecord(QStringLiteral("unreadable"), 3000, true);
            addUnreadable(CloudClipboardArchiveFiles::deltaFileName(record.id), deltaMarker, archiveOf({record}));
        }
    }

    QString status() { return machine.engine().activity().status(); }
    void sync(ClipboardModel& model) { awaitTask(machine.engine().round().syncNow(model)); }

    // The unreadable file is still on Drive, as it was.
    void expectLeftAlone() const
    {
        bool found = false;
        for (const FakeGoogleServer::File& file : server.files())
            if (file.id == unreadableID) {
                found = true;
                EXPECT_FALSE(file.trashed);
                EXPECT_EQ(file.content, unreadableContent);
            }
        EXPECT_TRUE(found);
    }

    // Whether the operation reads files of this role at all, and so has one to name.
    bool reads(Operation operation) const
    {
        // Browsing the main backup reads every main archive, as a round does; only
        // restoring chosen records reads no item file.
        return operation != Operation::restoreChosen || GetParam().role != Role::itemFile;
    }
};

TEST_P(UnreadableBackupFile, IsLeftOnDriveNamedOnceAndNeverStopsTheRest)
{
    const Operation operation = GetParam().operation;
    prepareDrive();
    machine.startEngine(4000, operation == Operation::fold ? 1 : 500);
    ClipboardModel& model = machine.activate();
    const QString named = notLoaded + unreadableName;

    // What comes into the history from the backup: nothing while a deletions file that
    // may delete any of it cannot be read.
    const bool holdsBack = GetParam().role == Role::deletionsFile;
    const QSet<QString> backedUp = holdsBack ? QSet<QString>() : QSet<QString>{"in main", "in item file"};
    switch (operation) {
    case Operation::round: {
        addText(model, QStringLiteral("local"));
        sync(model);
        EXPECT_TRUE(status().startsWith(QStringLiteral("Synced 1 new item · 0 identical skipped · "))) << status().toStdString();
        EXPECT_TRUE(status().endsWith(QStringLiteral(" · 1 backed-up items ") + named)) << status().toStdString();
        EXPECT_EQ(previews(model), backedUp + QSet<QString>{QStringLiteral("local")});
        // Named once: the next round skips it without a word, unless it still holds
        // records back.
        addText(model, QStringLiteral("later"));
        sync(model);
        EXPECT_TRUE(status().startsWith(QStringLiteral("Synced 1 new item · "))) << status().toStdString();
        EXPECT_EQ(status().contains(notLoaded), holdsBack) << status().toStdString();
        const QSet<QString> local{QStringLiteral("local"), QStringLiteral("later")};
        EXPECT_EQ(previews(model), backedUp + local);
        break;
    }
    case Operation::freshRestore: {
        sync(model);
        EXPECT_EQ(status(), QStringLiteral("Restored %1 items from Google Drive · 1 backed-up items ").arg(backedUp.size()) + named);
        EXPECT_EQ(previews(model), backedUp);
        break;
    }
    case Operation::restoreChosen: {
        addText(model, QStringLiteral("local"));
        awaitTask(machine.engine().browser().restoreRecords({deleted, inMain}, model));
        const QString restored = QStringLiteral("Restored 2 items · 0 identical items skipped");
        EXPECT_EQ(status(), reads(operation) ? restored + QStringLiteral(" · 1 backed-up items ") + named : restored);
        EXPECT_EQ(previews(model), (QSet<QString>{"local", "deleted", "in main"}));
        // The record deleted on Drive came back under an id of its own.
        EXPECT_NE(testing::itemNamed(model, QStringLiteral("deleted")).id, deleted.id);
        break;
    }
    case Operation::fold: {
        addText(model, QStringLiteral("new one"));
        addText(model, QStringLiteral("new two"));
        sync(model);
        EXPECT_TRUE(status().startsWith(QStringLiteral("Synced 2 new items · 0 identical skipped · "))) << status().toStdString();
        EXPECT_TRUE(status().endsWith(QStringLiteral(" · 1 backed-up items ") + named)) << status().toStdString();
        // The fold wrote a new main archive; the next round keeps it and trashes what it holds.
        sync(model);
        // Folded into the readable main archive: every item file it could read is gone.
        QSet<QString> inReadableMain;
        for (const FakeGoogleServer::File& file : server.liveFiles()) {
            if (file.name.startsWith(QStringLiteral("Kelmar Clipboard Item "))) {
                EXPECT_EQ(file.id, unreadableID) << "only an item file this version cannot read stays";
            }
            if (file.name == mainName && file.id != unreadableID) {
                const auto archive = CloudClipboardArchive::decode(file.content);
                ASSERT_TRUE(archive);
                for (const CloudClipboardRecord& record : archive->records)
                    if (!archive->deletedIDs.contains(record.id))
                        inReadableMain.insert(record.preview);
            }
        }
        EXPECT_EQ(inReadableMain, (QSet<QString>{"in main", "in item file", "new one", "new two"}));
        break;
    }
    case Operation::browse: {
        awaitTask(machine.engine().browser().refreshBackups());
        for (const ClipboardDriveBackup& backup : machine.engine().files().backups())
            if (backup.name == mainName && backup.id != unreadableID)
                awaitTask(machine.engine().browser().openBackup(backup));
        ASSERT_TRUE(testing::waitUntil([&] { return !machine.engine().browser().isLoadingDeltaRecords(); }, 10000));
        EXPECT_EQ(previews(machine.engine().browser().previewRecords()), (QSet<QString>{"in main", "in item file"}));
        const QString loaded = reads(operation) ? QStringLiteral("Could not load some recent backup items: ") + unreadableName
                                                : QStringLiteral("Loaded 2 backed-up items");
        EXPECT_EQ(status(), loaded);
        break;
    }
    }
    expectLeftAlone();
    if (GetParam().fault == Fault::listedTooLarge) {
        EXPECT_EQ(downloadsOfUnreadable(), 0) << "its listed size is checked first";
    }
}

std::vector<Case> everyCase()
{
    std::vector<Case> cases;
    for (Role role : {Role::newerMainArchive, Role::olderMainArchive, Role::deletionsFile, Role::itemFile})
        for (Fault fault : {Fault::laterVersion, Fault::cut, Fault::listedTooLarge})
            for (Operation operation : {Operation::round, Operation::freshRestore, Operation::restoreChosen, Operation::fold,
                                        Operation::browse})
                // The size is checked where every download starts: one reader shows it.
                if (fault != Fault::listedTooLarge || operation == Operation::round)
                    cases.push_back({role, fault, operation});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryRoleFaultAndReader, UnreadableBackupFile, ::testing::ValuesIn(everyCase()), caseName);

} // namespace drive_unreadable_files_tests
} // namespace kelmar
