// The Drive backup at sizes and across machines and accounts: restores past the
// readers' limits, folding delta files, deletions that race another machine, damaged
// documents, tokens Google ends early, disconnecting mid-round and switching accounts.
#include "platform/settings_registry.h"
#include "drive/clipboard_drive_record_limits.h"
#include "drive/clipboard_google_drive_sync.h"

#include "history/clipboard_model.h"
#include "history/cloud_clipboard_archive_files.h"
#include "drive_test_names.h"
#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelmar {
namespace drive_at_scale_tests {

using testing::addText;
using testing::archiveMarker;
using testing::archiveOf;
using testing::itemNamed;
using testing::awaitTask;
using testing::deletionsName;
using testing::deltaMarker;
using testing::mainName;
using testing::previews;
using testing::FakeGoogleServer;
using testing::SimulatedMachine;
using testing::textRecord;
using testing::waitUntil;

const QString malformedPrefix = QStringLiteral("The clipboard backup could not be read because it is malformed: ");
// Past every modification time the fake Drive gives (its clock starts 2026-01-01).
const Timestamp afterFirstRound = Timestamp::fromUnixSeconds(1767225600.0 + 30 * 86400.0);

class DriveBackupAtScale : public ::testing::Test {
protected:
    FakeGoogleServer server;
    SimulatedMachine first{server, QStringLiteral("first")};
    SimulatedMachine second{server, QStringLiteral("second")};

    ~DriveBackupAtScale() override
    {
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    static void sync(SimulatedMachine& machine) { awaitTask(machine.engine().round().syncNow(machine.model())); }

    std::vector<FakeGoogleServer::File> live(const QString& prefix) const
    {
        return testing::liveFilesStartingWith(server, prefix);
    }
    CloudClipboardArchive mainOnDrive() const { return testing::mainArchiveOn(server); }

    int count(const QByteArray& method, const QString& pathPrefix, const QString& query = {}) const
    {
        int found = 0;
        for (const auto& request : server.requests())
            if (request.method == method && request.path.startsWith(pathPrefix) && (query.isEmpty() || request.query == query))
                ++found;
        return found;
    }
    int downloads() const { return count("GET", QStringLiteral("/drive/v3/files/"), QStringLiteral("alt=media")); }
    int uploads() const { return count("POST", QStringLiteral("/upload/")) + count("PATCH", QStringLiteral("/upload/")); }
    int trashes() const { return count("PATCH", QStringLiteral("/drive/v3/files/")); }
};

TEST_F(DriveBackupAtScale, TenThousandFiveHundredBackedUpRecordsRestoreTheNewestOnAFreshMachine)
{
    // 10,000 records in the main archive and 500 newer ones in delta files: together
    // past the 10,000 records one merge takes.
    std::vector<CloudClipboardRecord> inMain;
    for (int index = 0; index < 10000; ++index)
        inMain.push_back(textRecord(QStringLiteral("main %1").arg(index), 1000.0 + index));
    server.addFile(mainName, archiveMarker, archiveOf(inMain));
    for (int index = 0; index < 500; ++index) {
        const CloudClipboardRecord record = textRecord(QStringLiteral("delta %1").arg(index), 50000.0 + index, true);
        server.addFile(CloudClipboardArchiveFiles::deltaFileName(record.id), deltaMarker, archiveOf({record}));
    }

    first.startEngine();
    ClipboardModel& model = first.activate();
    Settings::write(UserDefaults::standard(), Settings::maximumItems, ClipboardModel::maximumItemLimit);
    sync(first);

    // The history keeps its own limit of 5,000 newest items; the rest is left out.
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Restored 5000 items from Google Drive · 5500 older items left out"));
    ASSERT_EQ(model.items().size(), 5000u);
    const QSet<QString> kept = previews(model);
    EXPECT_TRUE(kept.contains(QStringLiteral("delta 0")) && kept.contains(QStringLiteral("delta 499")));
    EXPECT_TRUE(kept.contains(QStringLiteral("main 5500")) && kept.contains(QStringLiteral("main 9999")));
    EXPECT_FALSE(kept.contains(QStringLiteral("main 5499")));
    const auto payload = awaitTask(model.loadPayload(itemNamed(model, QStringLiteral("delta 7"))));
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, QByteArray("delta 7"));

    // With room for every record the merge takes, the newest 10,000 arrive.
    first.deactivate();
    second.startEngine();
    ClipboardModel& roomy = second.activate();
    Settings::write(UserDefaults::standard(), Settings::maximumItems, ClipboardModel::maximumItemLimit);
    for (int index = 9000; index < 10000; ++index)
        inMain[static_cast<std::size_t>(index)].isPinned = true; // pinned items stay past the limit
    server.addFile(mainName, archiveMarker, archiveOf(inMain)); // the newest main archive wins
    sync(second);
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Restored 6000 items from Google Drive · 4500 older items left out"));
    EXPECT_EQ(roomy.items().size(), 6000u);
}

TEST_F(DriveBackupAtScale, RestoreAllRestoresTheNewestRecordsTheHistoryHasRoomFor)
{
    std::vector<CloudClipboardRecord> records;
    for (int index = 0; index < 5010; ++index)
        records.push_back(textRecord(QStringLiteral("item %1").arg(index), 1000.0 + index));
    server.addFile(QStringLiteral("Kelmar Clipboard Snapshot 2026-01-01T00:00:00Z 0123ABCD.json"), archiveMarker,
                   archiveOf(records));
    first.startEngine();
    ClipboardModel& model = first.activate();
    awaitTask(first.engine().browser().refreshBackups());
    ASSERT_EQ(first.engine().files().backups().size(), 1);
    awaitTask(first.engine().browser().openBackup(first.engine().files().backups().first()));
    ASSERT_EQ(first.engine().browser().previewRecords().size(), 5010u);

    awaitTask(first.engine().browser().restoreRecords(first.engine().browser().previewRecords(), model));
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Restored 5000 items · 0 identical items skipped · 10 older items left out"));
    EXPECT_EQ(model.items().size(), 5000u);
    EXPECT_FALSE(previews(model).contains(QStringLiteral("item 9")));
    EXPECT_TRUE(previews(model).contains(QStringLiteral("item 10")));
}

TEST(RecordLimits, ChosenRecordsFitTheHistoryNewestFirst)
{
    const CloudClipboardRecord oldest = textRecord(QStringLiteral("oldest"), 1);
    const CloudClipboardRecord older = textRecord(QStringLiteral("older"), 2);
    const CloudClipboardRecord newest = textRecord(QStringLiteral("newest"), 3);
    const struct {
        const char* name;
        QSet<QUuid> history;
        std::size_t ceiling;
        std::vector<QString> restored;
        qint64 leftOut;
    } cases[] = {
        {"room for all", {}, 5, {"newest", "older", "oldest"}, 0},
        {"room for the newest", {}, 1, {"newest"}, 2},
        {"no room", {QUuid::createUuid()}, 1, {}, 3},
        // A record the history holds adds no item, so it always fits.
        {"held records fit", {oldest.id, QUuid::createUuid()}, 3, {"newest", "oldest"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LimitedCloudRecords fitting = cloudRecordsThatFit({oldest, newest, older}, c.history, c.ceiling);
        std::vector<QString> restored;
        for (const auto& record : fitting.records)
            restored.push_back(record.preview);
        EXPECT_EQ(restored, c.restored);
        EXPECT_EQ(fitting.leftOut, c.leftOut);
    }
}

// The bytes an archive's record takes are never more than the estimate that keeps every
// archive within the largest backup file, whatever the record holds.
TEST(RecordLimits, ARecordTakesNoMoreThanItsEstimate)
{
    const auto withPayload = [](QString preview, QByteArray payload, std::optional<QString> source) {
        CloudClipboardRecord record = textRecord(std::move(preview), 1e9 + 0.123456789);
        record.payload = std::move(payload);
        record.sourceApp = std::move(source);
        record.isPinned = true;
        return record;
    };
    QString controls;
    for (char16_t unit = 0; unit < 0x20; ++unit)
        controls += QChar(unit);
    CloudClipboardRecord foreign = textRecord(QStringLiteral("later kind"), -1);
    foreign.kind = ClipboardKind::unsupported;
    foreign.foreignFields = R"({"kind":"drawing","strokes":[[1,2],[3,4]],"note":""})";
    const struct {
        const char* name;
        CloudClipboardRecord record;
    } cases[] = {
        {"no payload", textRecord(QString(), 0)},
        {"payloads of every remainder", withPayload(QStringLiteral("abc"), QByteArray(1001, '\xff'), QStringLiteral("Editor"))},
        {"control characters", withPayload(controls.repeated(20), controls.toUtf8(), controls)},
        {"quotes, backslashes, other scripts", withPayload(QStringLiteral("\"\\ ü € 𝄞 中文 عربى").repeated(50), {}, QStringLiteral("\"x\""))},
        {"a kind of a later version", foreign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudClipboardArchive single;
        single.records.push_back(c.record);
        const qint64 encoded = single.encoded().size();
        const qint64 estimated =
            DriveBackupFileSize::encodedEnvelopeBytesAtMost(0) + DriveBackupFileSize::encodedRecordBytesAtMost(c.record);
        EXPECT_GE(estimated, encoded);
    }
}

// An archive keeps the newest records while they fit its bytes (as it keeps the newest
// 10,000), and a record no archive has room for holds none of the older ones back.
TEST(RecordLimits, AnArchiveKeepsTheNewestRecordsThatFitItsBytes)
{
    const auto sized = [](const QString& name, double createdAt, int payloadBytes) {
        CloudClipboardRecord record = textRecord(name, createdAt);
        record.payload = QByteArray(payloadBytes, 'p');
        return record;
    };
    // Names of one length: the small ones take the same bytes.
    const std::vector<CloudClipboardRecord> records{sized(QStringLiteral("old"), 1, 3000), sized(QStringLiteral("big"), 4, 30000),
                                                    sized(QStringLiteral("new"), 3, 3000), sized(QStringLiteral("mid"), 2, 3000)};
    const qint64 one = DriveBackupFileSize::encodedRecordBytesAtMost(records[0]);
    const qint64 envelope = DriveBackupFileSize::encodedEnvelopeBytesAtMost(2);
    const struct {
        const char* name;
        qint64 budget;
        std::vector<QString> kept;
        qint64 leftOut;
    } cases[] = {
        {"room for every small one", envelope + 3 * one, {"new", "mid", "old"}, 1},
        {"room for two", envelope + 3 * one - 1, {"new", "mid"}, 2},
        {"room for none", envelope + one - 1, {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LimitedCloudRecords kept = newestRecordsWithin(records, 2, c.budget);
        std::vector<QString> names;
        for (const auto& record : kept.records)
            names.push_back(record.preview);
        EXPECT_EQ(names, c.kept);
        EXPECT_EQ(kept.leftOut, c.leftOut);
    }
    // Room for the big one too: it is the newest, and kept first.
    const LimitedCloudRecords all = newestRecordsWithin(records, 2, envelope + 3 * one + DriveBackupFileSize::encodedRecordBytesAtMost(records[1]));
    ASSERT_EQ(all.records.size(), 4u);
    EXPECT_EQ(all.records.front().preview, QStringLiteral("big"));
    // What every reader takes: far more than these records.
    EXPECT_EQ(newestRecordsEveryReaderTakes(records, 2).records.size(), 4u);
}

TEST(RecordLimits, FoldingReplacesDropsDeletedAndKeepsTheNewestTenThousand)
{
    CloudClipboardArchive main;
    for (int index = 0; index < 9999; ++index)
        main.records.push_back(textRecord(QStringLiteral("main %1").arg(index), index));
    const QUuid deletedInMain = main.records[5].id;
    main.deletedIDs.insert(deletedInMain);
    CloudClipboardRecord replacement = main.records[7];
    replacement.preview = QStringLiteral("edited");
    const CloudClipboardRecord deletedDelta = textRecord(QStringLiteral("deleted delta"), 20000);
    std::vector<CloudClipboardRecord> deltas{replacement, deletedDelta};
    for (int index = 0; index < 3; ++index)
        deltas.push_back(textRecord(QStringLiteral("delta %1").arg(index), 10000 + index));

    const FoldedDriveArchive folded = foldDeltaRecords(main, deltas, {deletedDelta.id});
    EXPECT_TRUE(folded.archive.isValid());
    ASSERT_EQ(folded.archive.records.size(), 10000u);
    EXPECT_EQ(folded.leftOut, 1); // 9,998 live main records + 3 new ones
    EXPECT_EQ(folded.archive.records.front().preview, QStringLiteral("delta 2"));
    EXPECT_EQ(folded.archive.deletedIDs, (QSet<QUuid>{deletedInMain, deletedDelta.id}));
    int edited = 0;
    for (const auto& record : folded.archive.records) {
        EXPECT_NE(record.preview, QStringLiteral("main 0")) << "the oldest record is the one left out";
        EXPECT_NE(record.id, deletedInMain);
        edited += record.preview == QStringLiteral("edited");
    }
    EXPECT_EQ(edited, 1);
}

TEST_F(DriveBackupAtScale, DeltaFilesPastTheThresholdFoldIntoTheMainArchiveBeforeTheyAreTrashed)
{
    first.startEngine(4000, 3);
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("one"));
    addText(model, QStringLiteral("two"));
    sync(first);
    first.now = afterFirstRound;
    for (const char* text : {"three", "four", "five"}) {
        first.now = first.now.addingSeconds(1);
        addText(model, QString::fromUtf8(text));
    }
    sync(first);
    ASSERT_EQ(live(QStringLiteral("Kelmar Clipboard Item ")).size(), 3u) << "at the threshold nothing folds";

    model.remove(itemNamed(model, QStringLiteral("three")));
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("six"));
    server.clearRequests();
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · "))) << first.engine().activity().status().toStdString();
    // The fold wrote a new main archive and trashed nothing; the next round lists it,
    // finds every record in it, and only then trashes what it holds.
    EXPECT_EQ(live(QStringLiteral("Kelmar Clipboard Item ")).size(), 4u);
    EXPECT_EQ(live(mainName).size(), 2u);
    EXPECT_EQ(trashes(), 0);
    sync(first);
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
    EXPECT_TRUE(live(QStringLiteral("Kelmar Clipboard Item ")).empty());
    const CloudClipboardArchive folded = mainOnDrive();
    QSet<QString> texts;
    for (const auto& record : folded.records)
        texts.insert(record.preview);
    EXPECT_EQ(texts, (QSet<QString>{"one", "two", "four", "five", "six"}));
    EXPECT_EQ(folded.deletedIDs.size(), 1);
    EXPECT_EQ(live(deletionsName).size(), 1u) << "the deletions file stays";

    // The new main archive was written before the first file went to the trash, and the
    // one it replaced was never written over.
    int rewrite = -1;
    int firstTrash = -1;
    const auto requests = server.requests();
    for (int index = 0; index < requests.size(); ++index) {
        EXPECT_FALSE(requests[index].method == "PATCH" && requests[index].path.startsWith(QStringLiteral("/upload/")));
        if (requests[index].method == "POST" && requests[index].body.contains("\"name\":\"Kelmar Clipboard History Backup.json\"")
            && rewrite < 0)
            rewrite = index;
        if (requests[index].method == "PATCH" && requests[index].path.startsWith(QStringLiteral("/drive/")) && firstTrash < 0)
            firstTrash = index;
    }
    ASSERT_GE(rewrite, 0);
    ASSERT_GE(firstTrash, 0);
    EXPECT_LT(rewrite, firstTrash);
    EXPECT_EQ(trashes(), 5) << "four item files and the main archive the new one holds";

    // Nothing is uploaded again: the items are in the main archive, also with identical
    // items kept and pinned items only backed up.
    first.engineDefaults().remove(QStringLiteral("clipboard.cloudPinnedOnly"));
    first.engineDefaults().setString(QStringLiteral("clipboard.cloudDuplicates"), QStringLiteral("Keep separate copies"));
    model.togglePin(itemNamed(model, QStringLiteral("four")));
    model.togglePin(itemNamed(model, QStringLiteral("one")));
    server.clearRequests();
    sync(first);
    EXPECT_EQ(uploads(), 0) << first.engine().activity().status().toStdString();
    first.deactivate();

    // Another computer restores it all from the main archive alone.
    second.startEngine();
    ClipboardModel& restored = second.activate();
    sync(second);
    EXPECT_EQ(previews(restored), (QSet<QString>{"one", "two", "four", "five", "six"}));
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Restored 5 items from Google Drive"));
}

TEST_F(DriveBackupAtScale, AFoldPastTheReadersLimitSaysHowManyOlderItemsItLeftOut)
{
    std::vector<CloudClipboardRecord> inMain;
    for (int index = 0; index < 10000; ++index)
        inMain.push_back(textRecord(QStringLiteral("main %1").arg(index), 1000.0 + index));
    server.addFile(mainName, archiveMarker, archiveOf(inMain));
    first.startEngine(4000, 2);
    ClipboardModel& model = first.activate();
    first.now = afterFirstRound;
    for (const char* text : {"new 1", "new 2", "new 3"}) {
        first.now = first.now.addingSeconds(1);
        addText(model, QString::fromUtf8(text));
    }
    sync(first);
    const QString status = first.engine().activity().status();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Synced 3 new items · 0 identical skipped · "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(" · 3 older items left out"))) << status.toStdString();
    // A later round finds the new archive holds all it may: the old one and the item files go.
    sync(first);
    const CloudClipboardArchive folded = mainOnDrive();
    EXPECT_EQ(folded.records.size(), 10000u);
    EXPECT_EQ(folded.records.front().preview, QStringLiteral("new 3"));
    EXPECT_TRUE(live(QStringLiteral("Kelmar Clipboard Item ")).empty()) << "their records are in the main archive";
}

// Two main archives holding more records together than every reader takes (another
// computer's first round made the second): the merge keeps the newest and says how
// many older ones it left out, as a fold does, where it would say up to date.
TEST_F(DriveBackupAtScale, AMergeOfMainArchivesPastTheReadersLimitSaysHowManyOlderItemsItLeftOut)
{
    first.startEngine();
    ClipboardModel& model = first.activate();
    first.now = afterFirstRound;
    addText(model, QStringLiteral("on this computer"));
    sync(first);
    std::vector<CloudClipboardRecord> inOther;
    for (int index = 0; index < 10000; ++index)
        inOther.push_back(textRecord(QStringLiteral("other %1").arg(index), 1000.0 + index));
    server.addFile(mainName, archiveMarker, archiveOf(inOther));
    sync(first);
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Google Drive backup is up to date · 1 older items left out"));
    // The merge is a new main archive beside the ones it read (never written over).
    CloudClipboardArchive merged;
    for (const auto& main : live(mainName))
        if (const auto archive = CloudClipboardArchive::decode(main.content);
            archive && !archive->records.empty() && archive->records.front().preview == QStringLiteral("on this computer"))
            merged = *archive;
    EXPECT_EQ(merged.records.size(), 10000u);
    EXPECT_EQ(merged.records.front().preview, QStringLiteral("on this computer"));
    EXPECT_EQ(merged.records.back().preview, QStringLiteral("other 1"));
}

TEST_F(DriveBackupAtScale, AFoldInterruptedBeforeTheTrashLosesNothing)
{
    first.startEngine(4000, 1);
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("one"));
    sync(first);
    first.now = afterFirstRound;
    addText(model, QStringLiteral("two"));
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("three"));
    sync(first);
    ASSERT_EQ(live(mainName).size(), 2u) << "the fold wrote a new main archive beside the old one";
    // The next round tidies; its first trash fails.
    server.failTrashRequests(503, R"({"error":{"code":503,"message":"Backend Error"}})");
    sync(first);
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Sync failed: Google answered HTTP 503: Backend Error"));
    std::size_t most = 0;
    for (const auto& main : live(mainName))
        most = std::max(most, CloudClipboardArchive::decode(main.content)->records.size());
    EXPECT_EQ(most, 3u) << "every record is in a main archive";
    EXPECT_EQ(live(QStringLiteral("Kelmar Clipboard Item ")).size(), 2u);
    server.failTrashRequests(0, {});
    first.deactivate();

    second.startEngine();
    ClipboardModel& restored = second.activate();
    sync(second);
    EXPECT_EQ(previews(restored), (QSet<QString>{"one", "two", "three"}));
    EXPECT_EQ(second.engine().activity().status(), QStringLiteral("Restored 3 items from Google Drive"));
}

// Item files past the threshold are folded, and then tidied, whichever path a round
// takes. A history whose items were all deleted restores nothing and uploads nothing,
// round after round: without its own fold the deleted items' files would stay for good.
// The folding round's claim holds while listings do not show the new archive yet.
struct FoldOnEveryPath final {
    const char* name;
    bool othersItemsDeleted; // the other computer deleted everything it backed up
    bool copyOfItsOwn;       // the folding computer's history holds a copy before its first round
    const char* foldingStatus; // how the folding round's status begins
    std::size_t itemFilesLeft; // below the threshold: the copy uploaded while listings lagged
    QSet<QString> restored;    // what a fresh computer then restores
};

class FoldsOnEveryPath : public DriveBackupAtScale, public ::testing::WithParamInterface<FoldOnEveryPath> {};

TEST_P(FoldsOnEveryPath, TwoRoundsLeaveOneMainArchiveAndNoFoldedItemFile)
{
    const FoldOnEveryPath& path = GetParam();
    // The other computer backs up five items, four of them as item files (its threshold
    // is far away), then maybe deletes them all.
    second.startEngine();
    ClipboardModel& other = second.activate();
    addText(other, QStringLiteral("one"));
    sync(second);
    second.now = afterFirstRound;
    for (const char* text : {"a", "b", "c", "d"}) {
        second.now = second.now.addingSeconds(1);
        addText(other, QString::fromUtf8(text));
    }
    sync(second);
    ASSERT_EQ(live(QStringLiteral("Kelmar Clipboard Item ")).size(), 4u);
    if (path.othersItemsDeleted) {
        other.clearAll();
        sync(second);
        ASSERT_TRUE(other.items().empty());
    }
    second.deactivate();

    first.startEngine(4000, 3);
    ClipboardModel& model = first.activate();
    if (path.copyOfItsOwn) {
        first.now = afterFirstRound.addingSeconds(60);
        addText(model, QStringLiteral("mine"));
    }
    server.setListingLag([] { return 1000; });
    sync(first);
    const QString folding = first.engine().activity().status();
    EXPECT_TRUE(folding.startsWith(QString::fromUtf8(path.foldingStatus))) << folding.toStdString();
    ASSERT_EQ(live(mainName).size(), 2u) << "the fold wrote a new main archive beside the one it read";
    server.catchUpListings();
    server.setListingLag([] { return 0; });
    sync(first);
    EXPECT_EQ(live(QStringLiteral("Kelmar Clipboard Item ")).size(), path.itemFilesLeft)
        << first.engine().activity().status().toStdString();
    EXPECT_EQ(live(mainName).size(), 1u);
    first.deactivate();

    SimulatedMachine fresh{server, QStringLiteral("fresh")};
    fresh.startEngine();
    ClipboardModel& restored = fresh.activate();
    sync(fresh);
    EXPECT_EQ(previews(restored), path.restored) << fresh.engine().activity().status().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FoldsOnEveryPath,
    ::testing::Values(FoldOnEveryPath{"AnEmptyHistoryThatRestores", false, false, "Restored 5 items from Google Drive", 0,
                                      {"one", "a", "b", "c", "d"}},
                      FoldOnEveryPath{"AnEmptyHistoryOnABackupWhoseItemsWereAllDeleted", true, false,
                                      "Restored 0 items from Google Drive", 0, {}},
                      FoldOnEveryPath{"AHistoryWithACopyOfItsOwn", false, true, "Synced 1 new item · 0 identical skipped · ", 1,
                                      {"one", "a", "b", "c", "d", "mine"}}),
    [](const ::testing::TestParamInfo<FoldOnEveryPath>& info) { return std::string(info.param.name); });

// A round that writes a new main archive (merging two that stand side by side) while
// listings do not show it yet: what the listed archives it read hold is on Drive, so its
// claim stands, whether it restores them into an empty history or pulls them into one.
struct MergeWhileListingsLag final {
    const char* name;
    bool copyOfItsOwn; // the computer backed up a copy of its own first
    const char* status;
    QSet<QString> history;
};

class ClaimsWhileListingsLag : public DriveBackupAtScale, public ::testing::WithParamInterface<MergeWhileListingsLag> {};

TEST_P(ClaimsWhileListingsLag, AMergeClaimsWhatTheArchivesItReadHold)
{
    const MergeWhileListingsLag& path = GetParam();
    first.startEngine();
    ClipboardModel& model = first.activate();
    if (path.copyOfItsOwn) {
        addText(model, QStringLiteral("mine"));
        sync(first);
    } else {
        server.addFile(mainName, archiveMarker, archiveOf({textRecord(QStringLiteral("left"), 1000.0)}));
    }
    server.addFile(mainName, archiveMarker, archiveOf({textRecord(QStringLiteral("right"), 2000.0)}));
    server.setListingLag([] { return 1000; });
    sync(first);
    EXPECT_EQ(first.engine().activity().status(), QString::fromUtf8(path.status));
    EXPECT_EQ(previews(model), path.history);
    EXPECT_EQ(live(mainName).size(), 3u) << "the merge wrote a new main archive beside the two it read";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClaimsWhileListingsLag,
    ::testing::Values(MergeWhileListingsLag{"IntoAnEmptyHistory", false, "Restored 2 items from Google Drive", {"left", "right"}},
                      MergeWhileListingsLag{"IntoAHistoryWithACopyOfItsOwn", true, "Google Drive backup is up to date",
                                            {"mine", "right"}}),
    [](const ::testing::TestParamInfo<MergeWhileListingsLag>& info) { return std::string(info.param.name); });

TEST_F(DriveBackupAtScale, DeletingTheMainBackupTrashesDeltaFilesAnotherMachineUploadedSince)
{
    first.startEngine();
    second.startEngine();
    ClipboardModel& firstModel = first.activate();
    addText(firstModel, QStringLiteral("one"));
    sync(first);
    first.now = afterFirstRound;
    addText(firstModel, QStringLiteral("from first"));
    sync(first);
    first.deactivate();

    ClipboardModel& secondModel = second.activate();
    sync(second); // restores
    second.now = afterFirstRound.addingSeconds(60);
    addText(secondModel, QStringLiteral("from second"));
    sync(second);
    ASSERT_EQ(live(QStringLiteral("Kelmar Clipboard Item ")).size(), 2u);
    second.deactivate();

    first.activate();
    ASSERT_EQ(first.engine().files().deltaFiles().deltaFiles().size(), 1) << "the first machine's listing is older";
    std::optional<ClipboardDriveBackup> main;
    for (const auto& backup : first.engine().files().backups())
        if (backup.name == mainName)
            main = backup;
    ASSERT_TRUE(main);
    awaitTask(first.engine().deletion().deleteBackup(*main));
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Backup moved to Google Drive Trash. Auto sync is paused; local history is kept."));
    EXPECT_TRUE(server.liveFiles().isEmpty());
}

// A damaged backup opened on its own tells what is wrong with it; in a round it is one
// of the files that could not be loaded (the log has the decoder's words). Nothing of a
// damaged main archive comes in; beside a damaged deletions file, whose tombstones could
// name any record, nothing of the backup does (it waits on Drive).
TEST_F(DriveBackupAtScale, DamagedDocumentsAreReportedWithTheDecodersOwnWords)
{
    enum class Damaged { main, deletions, snapshot };
    const struct {
        const char* name;
        Damaged damaged;
        const char* content;
    } cases[] = {
        {"main archive that is not JSON", Damaged::main, R"({"version":1,"records":[)"},
        {"main archive with a kind that is no string", Damaged::main,
         R"({"version":1,"records":[{"id":"00000000-0000-0000-0000-000000000001","kind":7,"preview":"x","createdAt":1,"isPinned":false}],"deletedIDs":[]})"},
        {"deletions file without deletedIDs", Damaged::deletions, R"({"version":1,"records":[]})"},
        {"snapshot that is not JSON", Damaged::snapshot, "<html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGoogleServer drive;
        SimulatedMachine machine(drive, QStringLiteral("damaged"));
        const QByteArray valid = archiveOf({textRecord(QStringLiteral("x"), 1)});
        drive.addFile(mainName, archiveMarker, c.damaged == Damaged::main ? QByteArray(c.content) : valid);
        if (c.damaged == Damaged::deletions)
            drive.addFile(deletionsName, deltaMarker, c.content);
        if (c.damaged == Damaged::snapshot)
            drive.addFile(QStringLiteral("Kelmar Clipboard Snapshot 2026-01-01T00:00:00Z 0123ABCD.json"), archiveMarker, c.content);
        machine.startEngine();
        ClipboardModel& model = machine.activate();
        if (c.damaged != Damaged::deletions) {
            awaitTask(machine.engine().browser().refreshBackups());
            const QList<ClipboardDriveBackup> backups = machine.engine().files().backups();
            for (const auto& backup : backups)
                if ((backup.name != mainName) == (c.damaged == Damaged::snapshot))
                    awaitTask(machine.engine().browser().openBackup(backup));
            EXPECT_TRUE(machine.engine().activity().status().startsWith(QStringLiteral("Could not open backup: ") + malformedPrefix))
                << machine.engine().activity().status().toStdString();
            EXPECT_TRUE(model.items().empty());
        }
        if (c.damaged != Damaged::snapshot) {
            awaitTask(machine.engine().round().syncNow(model));
            const QString name = c.damaged == Damaged::main ? mainName : deletionsName;
            EXPECT_TRUE(machine.engine().activity().status().endsWith(QStringLiteral(" · 1 backed-up items could not be loaded: ") + name))
                << machine.engine().activity().status().toStdString();
            EXPECT_EQ(previews(model), QSet<QString>());
            EXPECT_TRUE(machine.engine().activity().status().startsWith(QStringLiteral("Restored 0 items from Google Drive")))
                << machine.engine().activity().status().toStdString();
        }
        machine.deactivate();
        EXPECT_TRUE(drive.problems().isEmpty());
    }
}

// A later version's record on Drive, of a kind this version does not know: the backup
// still syncs, the record stays out of this history, and rewriting the main archive keeps
// it as it was, keys of its own included.
TEST_F(DriveBackupAtScale, ABackedUpRecordOfAnUnknownKindSurvivesRewritingTheMainArchive)
{
    const double createdAt = Timestamp::fromUnixSeconds(1767225600.0 - 3600).secondsSinceReferenceDate;
    const CloudClipboardRecord known = textRecord(QStringLiteral("on drive"), createdAt, true);
    nlohmann::json later = {{"id", "6F9619FF-8B86-D011-B42D-000000000003"},
                            {"kind", "video"},
                            {"preview", "holiday.mp4"},
                            {"createdAt", createdAt - 60},
                            {"isPinned", true},
                            {"payload", "AAEC"},
                            {"duration", 12.5}};
    nlohmann::json document = nlohmann::json::parse(archiveOf({known}).toStdString());
    document["records"].push_back(later);
    server.addFile(mainName, archiveMarker, QByteArray::fromStdString(document.dump()));

    first.startEngine(4000, 0); // any item file folds into the main archive
    ClipboardModel& model = first.activate();
    sync(first);
    EXPECT_EQ(previews(model), (QSet<QString>{"on drive"})) << first.engine().activity().status().toStdString();
    first.now = afterFirstRound;
    addText(model, QStringLiteral("local"));
    model.togglePin(itemNamed(model, QStringLiteral("local")));
    sync(first);
    for (const ClipboardRecord& item : model.items())
        EXPECT_NE(item.kind, ClipboardKind::unsupported);
    sync(first); // a later round keeps the new main archive only

    const auto mains = live(mainName);
    ASSERT_EQ(mains.size(), 1u);
    const nlohmann::json written = nlohmann::json::parse(mains.front().content.toStdString());
    QSet<QString> previewsOnDrive;
    nlohmann::json keptLater;
    for (const nlohmann::json& record : written["records"]) {
        previewsOnDrive.insert(QString::fromStdString(record["preview"].get<std::string>()));
        if (record["id"] == later["id"])
            keptLater = record;
    }
    EXPECT_EQ(previewsOnDrive, (QSet<QString>{"on drive", "holiday.mp4", "local"})) << "the main archive was rewritten";
    EXPECT_EQ(keptLater, later);
    first.deactivate();
}

TEST_F(DriveBackupAtScale, ARoundRenewsATokenGoogleEndedEarlyOnceAndRetries)
{
    first.startEngine();
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("one"));
    sync(first);
    ASSERT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 1 cloud items")));

    // The token still has most of an hour left, but Google no longer takes it.
    server.revokeAccessToken(QStringLiteral("access-first"));
    server.clearRequests();
    first.now = afterFirstRound;
    addText(model, QStringLiteral("two"));
    sync(first);
    EXPECT_TRUE(first.engine().activity().status().startsWith(QStringLiteral("Synced 1 new item · "))) << first.engine().activity().status().toStdString();
    EXPECT_EQ(count("POST", QStringLiteral("/token")), 1);

    // Refused again after the renewal: the round fails as before, with one renewal.
    server.clearRequests();
    first.now = first.now.addingSeconds(1);
    addText(model, QStringLiteral("three"));
    server.failNextDriveRequest(401, R"({"error":{"code":401,"message":"Request had invalid authentication credentials."}})", 1, 2);
    sync(first);
    EXPECT_EQ(first.engine().activity().status(),
              QStringLiteral("Sync failed: Google answered HTTP 401: Request had invalid authentication credentials."));
    EXPECT_EQ(count("POST", QStringLiteral("/token")), 1);
}

TEST_F(DriveBackupAtScale, DisconnectingEndsTheRoundsRequestInFlight)
{
    first.startEngine();
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("one"));
    server.holdDriveAnswers();
    bool finished = false;
    auto round = [](ClipboardGoogleDriveSync& engine, ClipboardModel& history, bool& done) -> QCoro::Task<void> {
        co_await engine.round().syncNow(history);
        done = true;
    }(first.engine(), model, finished);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& request : server.requests())
                if (request.path.startsWith(QStringLiteral("/drive/")))
                    return true;
            return false;
        },
        5000));
    // The refresh token given back at disconnecting is no request for the account.
    const auto accountRequests = [&] {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.path != QLatin1String("/revoke");
        return count;
    };
    const int sent = accountRequests();
    first.engine().connection().disconnect();
    EXPECT_TRUE(waitUntil([&] { return finished; }, 2000)) << "the round ended without an answer";
    EXPECT_FALSE(first.engine().activity().isSyncing());
    EXPECT_EQ(first.engine().activity().status(), QStringLiteral("Not connected"));
    server.releaseDriveAnswers();
    QCoreApplication::processEvents();
    EXPECT_EQ(accountRequests(), sent) << "nothing more was asked for the gone account";
    EXPECT_TRUE(server.liveFiles().isEmpty());
    awaitTask(std::move(round));
}

TEST_F(DriveBackupAtScale, AfterARelaunchPinnedItemsInTheMainArchiveAreNotUploadedAgain)
{
    const struct {
        const char* duplicates;
    } cases[] = {{"Skip identical items"}, {"Keep separate copies"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duplicates);
        FakeGoogleServer drive;
        SimulatedMachine machine(drive, QStringLiteral("relaunched"));
        machine.engineDefaults().remove(QStringLiteral("clipboard.cloudPinnedOnly"));
        machine.engineDefaults().setString(QStringLiteral("clipboard.cloudDuplicates"), QString::fromUtf8(c.duplicates));
        machine.startEngine();
        ClipboardModel& model = machine.activate();
        addText(model, QStringLiteral("pinned one"));
        addText(model, QStringLiteral("pinned two"));
        model.togglePin(itemNamed(model, QStringLiteral("pinned one")));
        model.togglePin(itemNamed(model, QStringLiteral("pinned two")));
        awaitTask(machine.engine().round().syncNow(model));
        ASSERT_TRUE(machine.engine().activity().status().startsWith(QStringLiteral("Synced 2 cloud items")));

        machine.startEngine(); // a relaunch: nothing in memory, the sealed disk copy stays
        ASSERT_FALSE(machine.engine().files().cachedArchive());
        drive.clearRequests();
        awaitTask(machine.engine().round().syncNow(model));
        // Drive holds both: neither is a candidate, whatever the duplicates choice.
        EXPECT_EQ(machine.engine().activity().status(), QStringLiteral("Google Drive backup is up to date"));
        int sent = 0;
        for (const auto& request : drive.requests())
            sent += request.path.startsWith(QStringLiteral("/upload/")) || request.query == QLatin1String("alt=media");
        EXPECT_EQ(sent, 0) << "neither uploaded again nor downloaded";
        machine.deactivate();
    }
}

// Sends one raw request to the sign-in's loopback listener and waits for its answer.
void sendToSignInListener(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return;
    socket.write(request);
    waitUntil([&] {
        socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
}

// An engine whose browser grants every consent at once, as the account named.
class AccountSwitch : public DriveBackupAtScale {
protected:
    QString account;
    std::optional<ClipboardGoogleDriveSync> engine;

    AccountSwitch()
    {
        ClipboardGoogleDriveSync::Environment environment;
        environment.defaults = &first.engineDefaults();
        environment.keychain = first.keychain();
        environment.archiveCacheFolder = first.archiveCacheFolder();
        environment.openBrowser = [this](const QUrl& url) {
            QTimer::singleShot(0, [this, url] {
                const QUrlQuery query(url);
                const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
                server.grant({QStringLiteral("code-") + account, query.queryItemValue(QStringLiteral("code_challenge")), redirect},
                             QStringLiteral("access-") + account, QStringLiteral("refresh-") + account);
                sendToSignInListener(QUrl(redirect).port(), "GET /oauth2redirect?state="
                                                                + query.queryItemValue(QStringLiteral("state")).toUtf8()
                                                                + "&code=code-" + account.toUtf8()
                                                                + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            });
            return true;
        };
        engine.emplace(environment);
        waitUntil([&] { return engine->activity().status() != QStringLiteral("Checking saved Google Drive connection…"); }, 5000);
    }

    void signInAs(const QString& name)
    {
        account = name;
        bool finished = false;
        bool succeeded = false;
        const auto connection = QObject::connect(&engine->connection(), &ClipboardDriveConnection::signInFinished, [&](bool ok) {
            succeeded = ok;
            finished = true;
        });
        engine->connection().connectAccount();
        // The user confirms the account the browser reached.
        EXPECT_TRUE(waitUntil([&] { return finished || !engine->connection().pendingAccountEmail().isEmpty(); }, 20'000));
        if (!finished)
            engine->connection().confirmAccount();
        EXPECT_TRUE(waitUntil([&] { return finished; }, 20'000));
        QObject::disconnect(connection);
        EXPECT_TRUE(succeeded) << engine->activity().status().toStdString();
    }
};

TEST_F(AccountSwitch, SigningInToAnotherAccountClearsTheShownBackups)
{
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("old account item"));
    signInAs(QStringLiteral("old"));
    awaitTask(engine->round().syncNow(model));
    awaitTask(engine->browser().refreshBackups());
    ASSERT_EQ(engine->files().backups().size(), 1);
    awaitTask(engine->browser().openBackup(engine->files().backups().first()));
    ASSERT_EQ(engine->browser().previewRecords().size(), 1u);
    const CloudClipboardRecord shown = engine->browser().previewRecords().front();

    signInAs(QStringLiteral("new"));
    EXPECT_TRUE(engine->files().backups().isEmpty());
    EXPECT_FALSE(engine->browser().selectedBackup());
    EXPECT_TRUE(engine->browser().previewRecords().empty());

    // Deleting the record the old account showed does nothing in the new one.
    const int filesBefore = server.files().size();
    awaitTask(engine->deletion().deleteCloudRecord(shown, model));
    EXPECT_EQ(server.files().size(), filesBefore);
    EXPECT_EQ(model.items().size(), 1u);
}

TEST_F(AccountSwitch, ConfirmingAnotherAccountDuringARoundEndsThatRoundBeforeItsOwn)
{
    ClipboardModel& model = first.activate();
    addText(model, QStringLiteral("old account item"));
    signInAs(QStringLiteral("old"));
    awaitTask(engine->round().syncNow(model));
    ASSERT_TRUE(engine->activity().status().startsWith(QStringLiteral("Synced 1 cloud items"))) << engine->activity().status().toStdString();

    // A sign-in to another account waits for the user's answer while a round of the
    // connected account runs, held at its listing of delta files.
    account = QStringLiteral("new");
    bool finished = false;
    QObject::connect(&engine->connection(), &ClipboardDriveConnection::signInFinished, [&](bool) { finished = true; });
    engine->connection().connectAccount(&model);
    ASSERT_TRUE(waitUntil([&] { return !engine->connection().pendingAccountEmail().isEmpty(); }, 20'000));
    first.now = afterFirstRound;
    addText(model, QStringLiteral("made meanwhile"));
    server.holdDriveAnswers([](const FakeGoogleServer::Request& request) {
        return request.method == "GET" && request.path == QStringLiteral("/drive/v3/files")
            && request.query.contains(QStringLiteral("kelmarClipboardDelta"));
    });
    auto oldRound = engine->round().syncNow(model);
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers() == 1; }, 20'000));
    const qsizetype confirmedAt = server.requests().size();

    engine->connection().confirmAccount();
    server.releaseDriveAnswers();
    awaitTask(std::move(oldRound));
    ASSERT_TRUE(waitUntil([&] { return finished && !engine->activity().isSyncing(); }, 20'000));

    // After the confirmation the old account's round sent nothing more, and the first
    // request with the new account's token is its own first round's first one.
    const auto requests = server.requests();
    QList<FakeGoogleServer::Request> newAccount;
    for (qsizetype index = confirmedAt; index < requests.size(); ++index) {
        const QByteArray bearer = requests[index].header("Authorization");
        EXPECT_NE(bearer, "Bearer access-old") << requests[index].path.toStdString();
        if (bearer == "Bearer access-new")
            newAccount.append(requests[index]);
    }
    ASSERT_FALSE(newAccount.isEmpty());
    EXPECT_EQ(newAccount.first().path, QStringLiteral("/drive/v3/about"));
    EXPECT_TRUE(engine->activity().status().startsWith(QStringLiteral("Synced ")) || engine->activity().status() == QStringLiteral("Google Drive backup is up to date"))
        << engine->activity().status().toStdString();
    // Its round ran: the item made meanwhile is on Drive, uploaded with the new token.
    bool uploadedByNew = false;
    for (const auto& request : newAccount)
        uploadedByNew = uploadedByNew || (request.method == "POST" && request.body.contains("made meanwhile"));
    EXPECT_TRUE(uploadedByNew);
}

} // namespace drive_at_scale_tests
} // namespace kelmar
