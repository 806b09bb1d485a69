/*
 * Tests that the clipboard history's backup side turns items into backup records, merges encoded
 * archives and restores record lists. It also checks that every refused or failed call leaves the
 * history, its files and its settings as they were. The fixture writes an index and a tombstone
 * list before start(), builds records aged relative to now_, and drives the model's backup()
 * coroutines to completion with QCoro::waitFor. A Snapshot of disk, settings, items, tombstones,
 * item limit and status message is taken before a call and compared afterwards to prove that
 * nothing moved. Table-driven rows call renewHome() so cases share no files or settings, and one
 * test restarts the model from every disk moment recorded around the history's file writes.
 */
#include "platform/settings_registry.h"
#include "clipboard_model_fixture.h"
#include "history/clipboard_history_backup.h"

#include "history/cloud_clipboard_archive.h"
#include "support/recording_keychain.h"

#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>
#include <sys/stat.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;
using testing::SettingChanges;
using testing::chooseScreenshots;
using testing::RecordingKeychain;

// Waits for a task whose result has no empty state (QCoro::waitFor needs one).
template <typename T>
T waitForResult(QCoro::Task<T> task)
{
    // The optional stays empty until the wrapping coroutine stores the awaited value; once waitFor
    // returns, that coroutine has run to its end, so dereferencing it below reads the task's
    // result.
    std::optional<T> result;
    // The immediately invoked lambda adapts a Task<T> into the Task<> that waitFor takes;
    // capturing by reference is sound because waitFor blocks until the lambda's coroutine
    // finishes.
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); }());
    return std::move(*result);
}

// The one description expected for every archive or restore refused as unsupported here: a version
// other than 1, more than 10,000 records, a repeated id, or a restore that would exceed 5,000
// items.
const QString unsupportedText = u"The Google Drive clipboard backup format is not supported."_s;

// Adds builders for backup records and helpers that run the model's asynchronous backup calls
// synchronously, so each test reads like straight-line code.
class ClipboardModelBackupTest : public ClipboardModelTest {
protected:
    // A backup record made now minus ageSeconds.
    CloudClipboardRecord cloud(const QUuid& id, ClipboardKind kind, const QString& preview, double ageSeconds,
                               bool pinned = false, std::optional<QByteArray> payload = std::nullopt) const
    {
        // createdAt is now_ moved back by the age, so 31 * 86400 makes a record 31 days older than
        // now_; the sixth field is the source application, left empty here.
        return CloudClipboardRecord{id, kind, preview, now_.addingSeconds(-ageSeconds), pinned, std::nullopt,
                                    std::move(payload)};
    }
    // A text backup record whose payload is its preview.
    CloudClipboardRecord cloudText(const QUuid& id, const QString& preview, double ageSeconds,
                                   bool pinned = false) const
    {
        // The payload is the preview's UTF-8 bytes, so after a merge writes it,
        // expectContentsIntact can compare the opened text with the preview.
        return cloud(id, ClipboardKind::text, preview, ageSeconds, pinned, preview.toUtf8());
    }

    static Expected<void, ClipboardCloudMergeError> merge(ClipboardModel& model, const QByteArray& bytes)
    {
        // Blocks on the merge coroutine and hands back its Expected, so a failure arrives as an
        // error value.
        return QCoro::waitFor(model.backup().mergeCloudBackup(bytes));
    }
    static Expected<void, ClipboardCloudMergeError> merge(ClipboardModel& model, const CloudClipboardArchive& archive)
    {
        // Encodes first, so archives built in code pass through the same byte parser as a
        // downloaded backup.
        return merge(model, archive.encoded());
    }
    static Expected<void, ClipboardCloudMergeError> restore(ClipboardModel& model,
                                                            std::vector<CloudClipboardRecord> records)
    {
        // Records are moved into the restore call, which validates them as a whole list.
        return QCoro::waitFor(model.backup().restoreCloudRecords(std::move(records)));
    }

    // Must run before start(), because the model reads the deleted-ID setting when it loads; every
    // caller here orders it that way.
    static void tombstone(const std::vector<QUuid>& ids)
    {
        QStringList texts;
        for (const QUuid& id : ids)
            texts.append(uuidText(id));
        // Replaces any stored list outright instead of appending to it.
        UserDefaults::standard().setStringArray(Settings::deletedItemIDs.name, texts);
    }

    // Text records without payload files, oldest last.
    std::vector<ClipboardRecord> fillers(int count, double firstAgeSeconds = 1000)
    {
        std::vector<ClipboardRecord> made;
        made.reserve(count);
        // Ages run firstAgeSeconds, firstAgeSeconds + 1, …, so with the default of 1000 every
        // filler sorts after items aged 10 to 30 seconds.
        for (int i = 0; i < count; ++i)
            made.push_back(record(ClipboardKind::text, u"filler %1"_s.arg(i), firstAgeSeconds + i));
        return made;
    }

    // Everything a failed call must leave as it was.
    struct Snapshot {
        // File states of the history folder, keyed by path, so any payload written or removed
        // shows up as a difference.
        std::map<QString, FileState> disk;
        std::map<QString, FileState> settings;
        std::vector<ClipboardRecord> items;
        std::set<QUuid> tombstones;
        // Read through Settings::read so that an unset limit compares as its default value.
        int maximumItems = 0;
        QString message;
        // The defaulted equality compares every field, so a change to any file, setting, item,
        // tombstone, limit or message fails the comparison.
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot(const ClipboardModel& model) const
    {
        return {diskState(), settingsState(), model.items(), model.deletedRecordIDs(),
                static_cast<int>(Settings::read(UserDefaults::standard(), Settings::maximumItems)),
                model.message()};
    }

    // Every payload still opens to what the record shows (fixtures store the preview).
    void expectContentsIntact(const ClipboardModel& model) const
    {
        for (const ClipboardRecord& item : model.items()) {
            // Image payloads hold picture bytes rather than the preview text, so only the other
            // kinds can be checked this way.
            if (item.kind != ClipboardKind::image) {
                EXPECT_EQ(model.fullText(item), item.preview);
            }
        }
    }
};

// The items as (preview, pinned), in display order.
std::vector<std::pair<QString, bool>> shown(const std::vector<ClipboardRecord>& items)
{
    // Pairs of preview and pin state let a row state the order and the pins in one literal.
    std::vector<std::pair<QString, bool>> result;
    for (const ClipboardRecord& item : items)
        result.emplace_back(item.preview, item.isPinned);
    return result;
}

TEST_F(ClipboardModelBackupTest, BackupRecordsCarryOpenedPayloadsReadOffTheGuiThread)
{
    // The recording keychain notes the thread of each key read, which shows where payloads were
    // opened.
    auto keychain = std::make_shared<RecordingKeychain>();
    Keychain::setShared(keychain);
    ClipboardRecord withApp = text(u"with app"_s, 10);
    withApp.sourceApp = u"Editor"_s;
    const QByteArray png("\x89PNG not really", 15);
    const ClipboardRecord image = record(ClipboardKind::image, u"Copied image • 1 × 1"_s, 20, true, png);
    const ClipboardRecord bare = record(ClipboardKind::richText, u"no payload"_s, 30);
    writeIndex({withApp, image, bare});
    auto model = start();
    const Snapshot before = snapshot(*model);
    // Discards the reads made while the model started, so only the backup call's reads are checked
    // below.
    keychain->takeReaders();

    // Input order is bare, withApp, image, and the expected list below keeps that order.
    const auto made = waitForResult(model->backup().makeCloudRecords({bare, withApp, image}));
    ASSERT_TRUE(made) << made.error().description().toStdString();
    // bare has no payload file, so its payload is empty; withApp keeps its source application; the
    // image carries its raw bytes.
    const std::vector<CloudClipboardRecord> expected{
        {bare.id, ClipboardKind::richText, u"no payload"_s, bare.createdAt, false, std::nullopt, std::nullopt},
        {withApp.id, ClipboardKind::text, u"with app"_s, withApp.createdAt, false, u"Editor"_s, "with app"},
        {image.id, ClipboardKind::image, image.preview, image.createdAt, true, std::nullopt, png},
    };
    EXPECT_EQ(*made, expected);
    const std::set<QThread*> readers = keychain->takeReaders();
    EXPECT_FALSE(readers.empty());
    // At least one read happened, but none of them on the thread running the test.
    EXPECT_FALSE(readers.count(QThread::currentThread())) << "a payload was opened on the GUI thread";
    // Making backup records is read-only: files, settings, items and message are all unchanged.
    EXPECT_EQ(snapshot(*model), before);
}

TEST_F(ClipboardModelBackupTest, BackupRecordsFailWholeOnAnUnreadablePayload)
{
    const ClipboardRecord good = text(u"good"_s, 10);
    const ClipboardRecord damaged = text(u"damaged"_s, 20);
    // outside is never written to the index; its file name climbs out of the history folder.
    ClipboardRecord outside = text(u"outside"_s, 30);
    outside.dataFile = u"../outside.txt"_s;
    writeIndex({good, damaged});
    auto model = start();
    // The damaged payload begins with the sealed-file header but its body is 40 junk bytes, so
    // opening it fails as invalid ciphertext.
    putFile(path(*damaged.dataFile), ClipboardSecureStorage::header() + QByteArray(40, 'x'));

    struct Row {
        const char* name;
        std::vector<ClipboardRecord> records;
        ClipboardSecureStorageError::Code code;
    };
    const Row rows[] = {
        {"a payload that does not open", {good, damaged}, ClipboardSecureStorageError::Code::invalidCiphertext},
        {"a payload name outside the history", {good, outside}, ClipboardSecureStorageError::Code::fileSystem},
    };
    // Each row also holds a readable record, so these checks show that one bad payload fails the
    // whole call instead of yielding a partial list.
    for (const Row& row : rows) {
        const auto made = waitForResult(model->backup().makeCloudRecords(row.records));
        ASSERT_FALSE(made) << row.name;
        EXPECT_EQ(made.error().code, row.code) << row.name;
    }
}

TEST_F(ClipboardModelBackupTest, MergeScenarios)
{
    // A small history: "a", pinned "b", "c", and "gone", deleted here earlier.
    struct Fixture {
        // Names rows by fixture name; at() throws on an unknown name, so a typo in a row cannot
        // pass silently.
        std::map<QString, QUuid> ids;
        QUuid operator[](const QString& name) const { return ids.at(name); }
    };
    struct Row {
        const char* name;
        std::function<CloudClipboardArchive(const Fixture&)> archive;
        std::vector<std::pair<QString, bool>> items;
        QStringList tombstones;   // by name
        QStringList payloadFiles; // by name; all text items
    };
    // Expected items list pinned first, then newest first: the base order is b (pinned, 20 s), a
    // (10 s), c (30 s).
    const Row rows[] = {
        {"a tombstoned id never comes back, even pinned",
         [&](const Fixture& f) {
             // Even a pinned remote record is dropped when its id already holds a local tombstone.
             return CloudClipboardArchive{1, {cloudText(f["gone"], u"gone"_s, 5, true)}, {}};
         },
         {{u"b"_s, true}, {u"a"_s, false}, {u"c"_s, false}},
         {u"gone"_s},
         {u"a"_s, u"b"_s, u"c"_s}},
        {"a local item deleted remotely goes with its file",
         [&](const Fixture& f) { return CloudClipboardArchive{1, {}, {f["c"]}}; },
         {{u"b"_s, true}, {u"a"_s, false}},
         {u"gone"_s, u"c"_s},
         {u"a"_s, u"b"_s}},
        {"pins are kept from either side and local content stays",
         [&](const Fixture& f) {
             // a gains the pin while its local preview "a" stays; b stays pinned although the
             // remote copy is unpinned; a (10 s) then sorts before b (20 s).
             return CloudClipboardArchive{
                 1, {cloudText(f["a"], u"remote a"_s, 1, true), cloudText(f["b"], u"remote b"_s, 1, false)}, {}};
         },
         {{u"a"_s, true}, {u"b"_s, true}, {u"c"_s, false}},
         {u"gone"_s},
         {u"a"_s, u"b"_s, u"c"_s}},
        {"new records are added, with or without a payload",
         [&](const Fixture& f) {
             // n2 is pinned and 15 s old, so it comes before the pinned b at 20 s; n1 at 5 s leads
             // the unpinned items. n2 has no payload, so it writes no file.
             return CloudClipboardArchive{1,
                                          {cloudText(f["n1"], u"n1"_s, 5),
                                           cloud(f["n2"], ClipboardKind::richText, u"n2"_s, 15, true)},
                                          {}};
         },
         {{u"n2"_s, true}, {u"b"_s, true}, {u"n1"_s, false}, {u"a"_s, false}, {u"c"_s, false}},
         {u"gone"_s},
         {u"a"_s, u"b"_s, u"c"_s, u"n1"_s}},
        {"a record the archive also deletes is not added",
         [&](const Fixture& f) { return CloudClipboardArchive{1, {cloudText(f["n1"], u"n1"_s, 5)}, {f["n1"]}}; },
         {{u"b"_s, true}, {u"a"_s, false}, {u"c"_s, false}},
         {u"gone"_s, u"n1"_s},
         {u"a"_s, u"b"_s, u"c"_s}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty home, so tombstones and files from the row before cannot
        // leak in.
        renewHome();
        const ClipboardRecord a = text(u"a"_s, 10);
        const ClipboardRecord b = text(u"b"_s, 20, true);
        const ClipboardRecord c = text(u"c"_s, 30);
        // gone, n1 and n2 get fresh ids that no local item has.
        Fixture fixture{{{u"a"_s, a.id}, {u"b"_s, b.id}, {u"c"_s, c.id}, {u"gone"_s, QUuid::createUuid()},
                         {u"n1"_s, QUuid::createUuid()}, {u"n2"_s, QUuid::createUuid()}}};
        writeIndex({a, b, c});
        tombstone({fixture["gone"]});
        auto model = start();
        // Taken after start so that any startup message becomes the baseline the merge must leave
        // alone.
        const QString status = model->message();

        const auto merged = merge(*model, row.archive(fixture));
        ASSERT_TRUE(merged) << merged.error().description().toStdString();

        EXPECT_EQ(shown(model->items()), row.items);
        std::set<QUuid> tombstones;
        QStringList tombstoneTexts;
        for (const QString& name : row.tombstones) {
            tombstones.insert(fixture[name]);
            tombstoneTexts.append(uuidText(fixture[name]));
        }
        EXPECT_EQ(model->deletedRecordIDs(), tombstones);
        // The folder should hold exactly the index and one .txt payload per listed text item, with
        // nothing stray left behind.
        QStringList files{u"history.json"_s};
        for (const QString& name : row.payloadFiles)
            files.append(uuidText(fixture[name]) + u".txt"_s);
        files.sort();
        EXPECT_EQ(folderEntries(), files);
        expectContentsIntact(*model);
        EXPECT_EQ(model->message(), status); // the merge reports nothing itself

        // Saved: the index, the tombstones and the pins.
        EXPECT_EQ(readIndex(), model->items());
        // Sorted on both sides because the stored order of tombstones is not part of the contract.
        QStringList stored =
            UserDefaults::standard().stringArrayValue(Settings::deletedItemIDs.name).value_or(QStringList());
        stored.sort();
        tombstoneTexts.sort();
        EXPECT_EQ(stored, tombstoneTexts);
        // Restarting from disk proves the order and the pins were saved, not only held in memory.
        model.reset();
        EXPECT_EQ(shown(start()->items()), row.items);
    }
}

TEST_F(ClipboardModelBackupTest, RefusedArchivesChangeNothing)
{
    const ClipboardRecord a = text(u"a"_s, 10);
    const ClipboardRecord b = text(u"b"_s, 20, true);
    const QUuid gone = QUuid::createUuid();
    writeIndex({a, b});
    tombstone({gone});
    auto model = start();
    const Snapshot before = snapshot(*model);

    // Each archive also deletes a, so an accepted one would visibly change the history. Record
    // ages run 0 to count−1 seconds, with no payloads.
    const auto manyRecords = [&](int count) {
        CloudClipboardArchive archive{1, {}, {a.id}};
        for (int i = 0; i < count; ++i)
            archive.records.push_back(cloud(QUuid::createUuid(), ClipboardKind::text, u"many"_s, i));
        return archive;
    };
    const QUuid repeated = QUuid::createUuid();
    // Builds the full malformed-archive description around the parser's detail text.
    const auto malformed = [](const QString& detail) {
        return u"The clipboard backup could not be read because it is malformed: "_s + detail + u"."_s;
    };

    struct Row {
        const char* name;
        QByteArray bytes;
        QString error;
    };
    const Row rows[] = {
        {"version 2", CloudClipboardArchive{2, {cloudText(QUuid::createUuid(), u"new"_s, 1)}, {a.id}}.encoded(),
         unsupportedText},
        {"10,001 records", manyRecords(10001).encoded(), unsupportedText},
        {"a repeated id",
         CloudClipboardArchive{1, {cloudText(repeated, u"one"_s, 1), cloudText(repeated, u"two"_s, 2)}, {a.id}}
             .encoded(),
         unsupportedText},
        {"not JSON", "{\"version\": 1,", malformed(u"it is not valid JSON"_s)},
        {"no deleted identifiers", R"({"version":1,"records":[]})",
         malformed(u"the key “deletedIDs” is missing"_s)},
    };
    // Every row must fail with its exact description while leaving the snapshot untouched.
    for (const Row& row : rows) {
        const auto merged = merge(*model, row.bytes);
        ASSERT_FALSE(merged) << row.name;
        EXPECT_EQ(merged.error().description(), row.error) << row.name;
        EXPECT_EQ(snapshot(*model), before) << row.name;
    }

    // Exactly 10,000 records are taken; the limit then trims the unpinned ones.
    const auto merged = merge(*model, manyRecords(10000));
    ASSERT_TRUE(merged) << merged.error().description().toStdString();
    EXPECT_EQ(model->items().size(), 51u);
    EXPECT_EQ(model->items().front().id, b.id);
    EXPECT_EQ(model->deletedRecordIDs(), (std::set<QUuid>{gone, a.id}));
    // The tombstoned item's payload file goes along with it.
    EXPECT_FALSE(QFile::exists(path(*a.dataFile)));
}

TEST_F(ClipboardModelBackupTest, AFailedPayloadWriteLeavesNoFilesAndNoChange)
{
    const ClipboardRecord a = text(u"a"_s, 10);
    writeIndex({a});
    auto model = start();
    const CloudClipboardRecord first = cloudText(QUuid::createUuid(), u"first"_s, 1);
    const CloudClipboardRecord second = cloudText(QUuid::createUuid(), u"second"_s, 2);
    const CloudClipboardRecord blocked = cloudText(QUuid::createUuid(), u"blocked"_s, 3);
    // Something that is not a file already stands where the last payload goes.
    ASSERT_TRUE(QDir().mkpath(path(uuidText(blocked.id) + u".txt"_s)));
    const Snapshot before = snapshot(*model);

    // The archive adds three text records and deletes a.
    const auto merged = merge(*model, CloudClipboardArchive{1, {first, second, blocked}, {a.id}});
    ASSERT_FALSE(merged);
    ASSERT_TRUE(merged.error().storageError());
    EXPECT_EQ(merged.error().storageError()->code, ClipboardSecureStorageError::Code::writeFailed);
    // The two payloads written before the failure must be gone again as well.
    EXPECT_EQ(snapshot(*model), before); // not even the archive's tombstone was taken
    // A failed merge does not close the store, so later saves and merges still work.
    EXPECT_TRUE(model->storageIsReady());

    // Once the way is clear the same archive merges.
    ASSERT_TRUE(QDir().rmdir(path(uuidText(blocked.id) + u".txt"_s)));
    ASSERT_TRUE(merge(*model, CloudClipboardArchive{1, {first, second, blocked}, {a.id}}));
    // Sorted newest first at 1, 2 and 3 seconds old; a is gone by the archive's tombstone.
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"first"_s, u"second"_s, u"blocked"_s}));
    expectContentsIntact(*model);
}

TEST_F(ClipboardModelBackupTest, AFailedIndexWriteLeavesNoFilesAndTheStoreSavesOnceItCan)
{
    const ClipboardRecord a = text(u"a"_s, 10);
    writeIndex({a});
    auto model = start();
    // The index can no longer be replaced.
    ASSERT_TRUE(QFile::remove(path(u"history.json"_s)));
    ASSERT_TRUE(QDir().mkpath(path(u"history.json"_s)));
    const QStringList entries = folderEntries();
    const std::vector<ClipboardRecord> items = model->items();

    const QUuid added = QUuid::createUuid();
    // The merge gets as far as writing the new payload before the index write fails.
    const auto merged = merge(*model, CloudClipboardArchive{1, {cloudText(added, u"new"_s, 1)}, {a.id}});
    ASSERT_FALSE(merged);
    // Nothing stops: the store stays open and saves again later.
    EXPECT_TRUE(model->storageIsReady());
    EXPECT_FALSE(model->storageError().has_value());
    // Comparing directory entries shows the payload written for "new" was removed again while a's
    // payload remained.
    EXPECT_EQ(folderEntries(), entries); // the new payload is gone again, a's file stays
    EXPECT_EQ(model->items(), items);
    EXPECT_TRUE(model->deletedRecordIDs().empty());
    // The retry timer is found by object name; being active means the model will try saving again
    // on its own.
    auto* retry = model->findChild<QTimer*>(u"clipboard-save-retry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isActive());

    // Once the way is clear the same archive merges, and its tombstone is stored.
    ASSERT_TRUE(QDir().rmdir(path(u"history.json"_s)));
    ASSERT_TRUE(merge(*model, CloudClipboardArchive{1, {cloudText(added, u"new"_s, 1)}, {a.id}}));
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"new"_s}));
    expectContentsIntact(*model);
    // The tombstone for a is persisted only by the merge that succeeded.
    EXPECT_EQ(UserDefaults::standard().stringArrayValue(QString::fromLatin1(Settings::deletedItemIDs.name)),
              QStringList{uuidText(a.id)});
}

// What a SIGKILL leaves on disk at one moment: the history's files and the settings file.
struct DiskMoment {
    // Paths of the history folder and the settings file mapped to their bytes and mode at one
    // instant.
    std::map<QString, ClipboardModelTest::FileState> files;
};

// A SIGKILL may come between any two writes of a save (the payloads, the index, the
// identifier lists). Whatever moment it comes, an item the user deleted is never gone
// from the history without its tombstone (a later pull would bring it back from Drive),
// and never stays with it: the next start finds the deletion either not made yet or
// made whole.
TEST_F(ClipboardModelBackupTest, AKillBetweenTheWritesOfASaveNeverLeavesADeletionWithoutItsTombstone)
{
    struct Case {
        const char* name;
        std::function<void(ClipboardModelBackupTest&, ClipboardModel&)> change;
    };
    // Looks an item up by preview; a miss records a failure and returns an empty record instead of
    // aborting the lambda.
    const auto named = [](const ClipboardModel& model, const QString& preview) {
        for (const ClipboardRecord& item : model.items())
            if (item.preview == preview)
                return item;
        ADD_FAILURE() << "no item " << preview.toStdString();
        return ClipboardRecord{};
    };
    // Each case must end with at least one new tombstone, which is checked after the change.
    const std::vector<Case> cases{
        {"removing an item", [&](ClipboardModelBackupTest&, ClipboardModel& model) { model.remove(named(model, u"b"_s)); }},
        {"removing a pinned item", [&](ClipboardModelBackupTest&, ClipboardModel& model) { model.remove(named(model, u"pinned"_s)); }},
        {"clearing all but the pinned items", [](ClipboardModelBackupTest&, ClipboardModel& model) { model.clearAll(); }},
        {"clearing all",
         [](ClipboardModelBackupTest&, ClipboardModel& model) {
             // With pinned items no longer preserved, clearing removes the pinned item too.
             Settings::write(UserDefaults::standard(), Settings::preservePinnedOnClearAll, false);
             model.clearAll();
         }},
        {"a deletion merged from another computer",
         [&](ClipboardModelBackupTest&, ClipboardModel& model) {
             // An archive holding only a deletion, so the merge removes a and nothing else.
             CloudClipboardArchive deletion;
             deletion.deletedIDs.insert(named(model, u"a"_s).id);
             ASSERT_TRUE(merge(model, deletion));
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        renewHome();
        // a and b are unpinned and pinned is pinned, so clearAll with the default setting keeps
        // only pinned.
        writeIndex({text(u"a"_s, 10), text(u"b"_s, 20), text(u"pinned"_s, 30, true)});
        auto model = start();
        // Lets startup saves finish first so their writes are not taken as moments of the change's
        // save.
        model->waitForSaves();
        const std::set<QUuid> tombstonesBefore = model->deletedRecordIDs();

        // The moments just before and just after every file the history writes.
        std::vector<DiskMoment> moments;
        // The write hook may run on a thread other than the test's, so additions to moments are
        // serialised.
        std::mutex momentsMutex;
        const auto keepMoment = [&] {
            DiskMoment moment;
            moment.files = diskState();
            moment.files.merge(settingsState());
            const std::lock_guard lock(momentsMutex);
            moments.push_back(std::move(moment));
        };
        // Records the disk and settings just before and just after each history file write; the
        // write itself goes to ClipboardSecureStorage::write unchanged.
        model->setHistoryFileWrite([&](const QByteArray& plaintext, const QString& file, ClipboardSecureStorage::SessionKey& key) {
            keepMoment();
            auto written = ClipboardSecureStorage::write(plaintext, file, key);
            keepMoment();
            return written;
        });
        row.change(*this, *model);
        model->waitForSaves();
        std::set<QUuid> deleted;
        // Both sets are sorted, as set_difference needs; the result is the ids the change newly
        // tombstoned.
        std::set_difference(model->deletedRecordIDs().begin(), model->deletedRecordIDs().end(), tombstonesBefore.begin(),
                            tombstonesBefore.end(), std::inserter(deleted, deleted.begin()));
        ASSERT_FALSE(deleted.empty());
        model.reset();
        // A final moment after the model is destroyed, when every save is complete.
        keepMoment();
        // At least one write gives a before and an after, plus the final moment: three in all.
        ASSERT_GE(moments.size(), 3u);

        // Restores each recorded moment in turn and starts a fresh model on it, as if the process
        // had been killed there.
        for (std::size_t at = 0; at < moments.size(); ++at) {
            SCOPED_TRACE(at + 1 == moments.size() ? std::string("after the save") : "moment " + std::to_string(at));
            // The disk as the kill left it.
            for (const auto& [file, state] : diskState())
                if (QFileInfo(file).isFile())
                    QFile::remove(file);
            for (const auto& [file, state] : settingsState())
                if (QFileInfo(file).isFile())
                    QFile::remove(file);
            // Writes back each recorded file with its permission bits, so the restart sees the
            // same bytes and modes.
            for (const auto& [file, state] : moments[at].files) {
                if (S_ISDIR(state.mode))
                    continue;
                putFile(file, state.bytes);
                ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), state.mode & 07777), 0);
            }
            // Drops the cached defaults so the restart reads the settings file just put back.
            UserDefaults::resetStandard();
            quiet();
            auto restarted = start();
            restarted->waitForSaves();
            for (const QUuid& id : deleted) {
                const bool present = std::any_of(restarted->items().begin(), restarted->items().end(),
                                                 [&id](const ClipboardRecord& item) { return item.id == id; });
                const bool tombstoned = restarted->deletedRecordIDs().count(id) > 0;
                // Exactly one must hold: the item is still there without a tombstone, or gone with
                // one.
                EXPECT_NE(present, tombstoned) << (present ? "kept with its tombstone" : "gone without its tombstone");
            }
        }
    }
}

// The 30-day expiry is this history's retention: a merge or restore takes no record it
// would remove at once (the sweep would only remove it again, round after round), and
// nothing of it becomes a tombstone.
TEST_F(ClipboardModelBackupTest, RecordsTheExpiryWouldRemoveAtOnceStayOutOfTheHistory)
{
    // Ages below are whole days in seconds, for example 31 * 86400 for the record past the 30-day
    // line.
    constexpr double day = 86400.0;
    // All four combinations: expiry off or on, merged as an archive or restored as a list.
    for (const bool expiryOn : {false, true}) {
        for (const bool restoring : {false, true}) {
            SCOPED_TRACE(std::string(expiryOn ? "expiry on" : "expiry off") + (restoring ? ", restore" : ", merge"));
            renewHome();
            Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, expiryOn);
            auto model = start();
            const CloudClipboardRecord old = cloudText(QUuid::createUuid(), u"31 days old"_s, 31 * day);
            const CloudClipboardRecord pinnedOld = cloudText(QUuid::createUuid(), u"pinned, 90 days old"_s, 90 * day, true);
            const CloudClipboardRecord exactly = cloudText(QUuid::createUuid(), u"exactly 30 days old"_s, 30 * day);
            const CloudClipboardRecord recent = cloudText(QUuid::createUuid(), u"recent"_s, 60);
            const std::vector<CloudClipboardRecord> records{old, pinnedOld, exactly, recent};
            // The same four records go through either a restore or an archive with no deletions.
            ASSERT_TRUE(restoring ? restore(*model, records) : merge(*model, CloudClipboardArchive{1, records, {}}));

            // Pinned first, then newest first: recent (60 s), exactly 30 days; the 31-day record
            // appears only when expiry is off. A record exactly 30 days old is kept.
            std::vector<QString> expected{u"pinned, 90 days old"_s, u"recent"_s, u"exactly 30 days old"_s};
            if (!expiryOn)
                expected.push_back(u"31 days old"_s);
            EXPECT_EQ(previews(model->items()), expected);
            // A skipped record writes no payload file, and a kept one does.
            EXPECT_EQ(QFile::exists(path(uuidText(old.id) + u".txt"_s)), !expiryOn);
            // Skipping an expired record does not count as deleting it.
            EXPECT_TRUE(model->deletedRecordIDs().empty());
            expectContentsIntact(*model);
        }
    }
}

TEST_F(ClipboardModelBackupTest, AMergeStoppedBeforeItChangesTheHistoryChangesNothing)
{
    const ClipboardRecord a = text(u"a"_s, 10);
    writeIndex({a});
    auto model = start();
    const auto before = snapshot(*model);
    std::stop_source stop;
    // Stopped while its archive is read and its payloads written, before the history changes.
    auto merging = model->backup().mergeCloudBackup(
        CloudClipboardArchive{1, {cloudText(QUuid::createUuid(), u"new"_s, 1)}, {a.id}}.encoded(), stop.get_token());
    // Stop is requested right after the call returns and before waitFor runs the merge to its end.
    stop.request_stop();
    const auto merged = QCoro::waitFor(std::move(merging));
    ASSERT_FALSE(merged);
    // The error reports the stop, which sets it apart from a storage or format failure.
    EXPECT_TRUE(merged.error().wasStopped());
    EXPECT_EQ(snapshot(*model), before);
}

TEST_F(ClipboardModelBackupTest, RestoreBringsRecordsBackAndMakesRoom)
{
    struct Row {
        const char* name;
        int fillerCount;
        int expectedLimit;
    };
    // 48 fillers + present + 2 new = 51 items, which exceeds 50, so the limit rises to 51; 10
    // fillers give 13 items and the limit stays at 50.
    const Row rows[] = {
        {"room is made when the limit is too low", 48, 51},
        {"the limit stays when there is room", 10, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        renewHome();
        const ClipboardRecord present = text(u"present"_s, 10);
        std::vector<ClipboardRecord> history = fillers(row.fillerCount);
        history.push_back(present);
        writeIndex(history);
        const QUuid gone = QUuid::createUuid();
        tombstone({gone});
        auto model = start();
        // Counts writes of the limit setting from here on.
        SettingChanges limitChanges(Settings::maximumItems);

        const QUuid fresh = QUuid::createUuid();
        // present gains a pin, gone returns and loses its tombstone, and fresh is an image with no
        // payload.
        const auto restored = restore(*model, {cloudText(present.id, u"remote present"_s, 1, true),
                                               cloudText(gone, u"gone back"_s, 2),
                                               cloud(fresh, ClipboardKind::image, u"Copied image"_s, 3)});
        ASSERT_TRUE(restored) << restored.error().description().toStdString();

        // The message counts every restored record, present ones included.
        EXPECT_EQ(model->message(), u"Restored 3 items from Google Drive"_s);
        EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), row.expectedLimit);
        EXPECT_EQ(UserDefaults::standard().integerValue(Settings::maximumItems.name), row.expectedLimit);
        // One write in both rows, so the limit is written even when its value does not change.
        EXPECT_EQ(limitChanges.count(), 1);
        EXPECT_EQ(model->items().size(), static_cast<std::size_t>(row.fillerCount + 3));
        EXPECT_TRUE(model->deletedRecordIDs().empty());
        // The present item keeps its own content and only gains the pin.
        EXPECT_EQ(model->items().front().id, present.id);
        EXPECT_EQ(shown({model->items().front()}), (std::vector<std::pair<QString, bool>>{{u"present"_s, true}}));
        expectContentsIntact(*model);
        // The returned record's payload is written from the backup copy.
        EXPECT_TRUE(QFile::exists(path(uuidText(gone) + u".txt"_s)));
        EXPECT_EQ(readIndex(), model->items());
    }
}

TEST_F(ClipboardModelBackupTest, RestoreRefusesRepeatsAndHistoriesBeyond5000)
{
    // Sets the stored limit to 5,000 so that only the history's total size decides the rows below.
    UserDefaults::standard().setInteger(Settings::maximumItems.name, 5000);
    const ClipboardRecord a = text(u"a"_s, 10);
    // 4,998 fillers plus a make 4,999 items, one below 5,000.
    std::vector<ClipboardRecord> history = fillers(4998);
    history.push_back(a);
    writeIndex(history);
    const QUuid gone = QUuid::createUuid();
    tombstone({gone});
    auto model = start();
    ASSERT_EQ(model->items().size(), 4999u);
    const Snapshot before = snapshot(*model);

    struct Row {
        const char* name;
        std::vector<CloudClipboardRecord> records;
    };
    const CloudClipboardRecord fresh = cloudText(QUuid::createUuid(), u"fresh"_s, 1);
    // Row one adds two new ids to 4,999 items, giving 5,001; rows two and three repeat an id.
    const Row rows[] = {
        {"5,001 items", {cloudText(gone, u"gone"_s, 1), fresh}},
        {"an id twice", {fresh, cloudText(fresh.id, u"again"_s, 2)}},
        {"an id twice among present ones", {cloudText(a.id, u"a"_s, 1), cloudText(a.id, u"a"_s, 1)}},
    };
    for (const Row& row : rows) {
        const auto restored = restore(*model, row.records);
        ASSERT_FALSE(restored) << row.name;
        EXPECT_EQ(restored.error().description(), unsupportedText) << row.name;
        EXPECT_EQ(snapshot(*model), before) << row.name;
    }

    // 5,000 items with the present ones counted once.
    ASSERT_TRUE(restore(*model, {cloudText(a.id, u"a"_s, 1, true), cloudText(gone, u"gone"_s, 1)}));
    EXPECT_EQ(model->items().size(), 5000u);
    EXPECT_EQ(model->message(), u"Restored 2 items from Google Drive"_s);
    EXPECT_TRUE(model->deletedRecordIDs().empty());
}

TEST_F(ClipboardModelBackupTest, AFailedRestoreKeepsTombstonesAndLimit)
{
    // 49 items, so adding two would mean raising the limit above 50.
    std::vector<ClipboardRecord> history = fillers(49);
    writeIndex(history);
    const QUuid gone = QUuid::createUuid();
    tombstone({gone});
    auto model = start();
    const CloudClipboardRecord blocked = cloudText(QUuid::createUuid(), u"blocked"_s, 2);
    // A folder at blocked's payload path makes its write fail.
    ASSERT_TRUE(QDir().mkpath(path(uuidText(blocked.id) + u".txt"_s)));
    const Snapshot before = snapshot(*model);

    // This restore would clear gone's tombstone and raise the limit; failing, it must do neither.
    const auto restored = restore(*model, {cloudText(gone, u"gone"_s, 1), blocked});
    ASSERT_FALSE(restored);
    ASSERT_TRUE(restored.error().storageError());
    EXPECT_EQ(snapshot(*model), before); // tombstone, limit, status, files and settings as they were
}

TEST_F(ClipboardModelBackupTest, MergesAndRestoresTakeTurns)
{
    const ClipboardRecord a = text(u"a"_s, 10);
    writeIndex({a});
    auto model = start();
    const QUuid shared = QUuid::createUuid();
    const QUuid fresh = QUuid::createUuid();

    // Started together; each sees the history as the one before left it.
    auto first = model->backup().mergeCloudBackup(CloudClipboardArchive{1, {cloudText(shared, u"one"_s, 1)}, {}}.encoded());
    auto second = model->backup().mergeCloudBackup(
        CloudClipboardArchive{1, {cloud(shared, ClipboardKind::text, u"two"_s, 1, true, "two")}, {a.id}}.encoded());
    // Restoring a clears the tombstone that the second merge set.
    auto third = model->backup().restoreCloudRecords({cloudText(fresh, u"fresh"_s, 2), cloudText(a.id, u"a"_s, 10)});
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_TRUE(QCoro::waitFor(std::move(third)));

    // The first merge added the item, the second only pinned it; the restore brought a back.
    EXPECT_EQ(shown(model->items()),
              (std::vector<std::pair<QString, bool>>{{u"one"_s, true}, {u"fresh"_s, false}, {u"a"_s, false}}));
    expectContentsIntact(*model);
    // a's payload is back because the restore writes it again after the merge removed it.
    QStringList files{u"history.json"_s, uuidText(shared) + u".txt"_s, uuidText(fresh) + u".txt"_s,
                      uuidText(a.id) + u".txt"_s};
    files.sort();
    EXPECT_EQ(folderEntries(), files);
}

} // namespace
} // namespace kelmar
