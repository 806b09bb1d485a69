/*
 * Exercises the clipboard model's on-disk store through the ClipboardModelTest fixture. Each test
 * seeds a history folder, keychain and settings, calls start() to build a model, then drives it
 * with saves, removals and setting writes. It then compares the items in memory with the sealed
 * payload files and the history.json index on disk. Failures are staged by putting a folder where
 * history.json should be, swapping the shared keychain, injecting a write function through
 * setHistoryFileWrite, or shrinking a disk. Timers found by object name are fired by invoking
 * their timeout signal, and waitForSaves, draining posted events or resetting the model lets
 * queued work finish before the disk is checked.
 */
#include "clipboard_model_fixture.h"
#include "history/clipboard_capture.h"


#include "history/clipboard_shared_model.h"
#include "history/clipboard_sync_scheduler.h"
#include "platform/settings_registry.h"
#include "platform/crypto.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/small_disk.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <sys/statvfs.h>
#include <cerrno>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;
using testing::SettingChanges;
using testing::awaitTask;
using testing::chooseScreenshots;

// Shared by both keyring tests: the status message expected while a copy waits in memory because
// the key cannot be read.
const QString keyringWaitMessage =
    u"The keyring is locked or not running, so the latest copies are not saved yet. They are kept until the app quits "
    u"and saved as soon as the keyring is available."_s;

// Reads a whole file, or returns an empty array when it cannot be opened, so a missing file
// compares equal to an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns only the permission bits of a path (mask 07777 drops the file-type bits), so results
// compare directly with 0700 or 0600.
mode_t modeOf(const QString& path)
{
    // Zero-initialised so that a failed stat, whose result is not checked, yields mode 0 rather
    // than garbage.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// A first start on an empty folder must leave settings and files untouched. The adds that follow
// must produce sealed, owner-only files, one per item, named after the record identifier.
TEST_F(ClipboardModelTest, FirstStartWritesNothingAndAddSavesSealedFiles)
{
    {
        // Captured before start() so that any setting written during start shows up as a
        // difference.
        const auto settingsBefore = settingsState();
        auto model = start();
        EXPECT_EQ(settingsState(), settingsBefore);
        EXPECT_TRUE(model->items().empty());
        EXPECT_TRUE(model->storageIsReady());
        EXPECT_FALSE(model->storageError().has_value());
        EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);
        EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), 50);
        EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::sortOrder), u"Newest first"_s);
        EXPECT_TRUE(folderEntries().isEmpty());
        // The history folder is private to the owner even while it holds no files.
        EXPECT_EQ(modeOf(folder_), 0700u);

        // Leading, trailing and inner whitespace is collapsed in the preview ("first copy"), but
        // the payload keeps the exact text, as checked further down.
        model->saveEditedText(u"  first\n copy "_s);
        // The clock is advanced between adds so each item gets a distinct time and the
        // newest-first order is fixed.
        now_ = now_.addingSeconds(5);
        model->add(ClipboardKind::richText, u"rich"_s, QByteArray("{\\rtf1 rich}"), u"rtf"_s);
        now_ = now_.addingSeconds(5);
        model->add(ClipboardKind::image, u"Copied image \u2022 1 \u00D7 1"_s, QByteArray("PNGDATA"), u"png"_s);
        // The count names all three items against the default limit of 50.
        EXPECT_EQ(model->message(), u"Saved image \u2022 3 of 50 items"_s);
    }

    // Read after the inner scope ends, so the model has been destroyed and any pending writes are
    // done.
    const auto index = readIndex();
    ASSERT_EQ(index.size(), 3u);
    // Newest first: the image was added last, and the edited text first.
    EXPECT_EQ(previews(index), (std::vector<QString>{u"Copied image \u2022 1 \u00D7 1"_s, u"rich"_s, u"first copy"_s}));
    for (const auto& record : index) {
        ASSERT_TRUE(record.dataFile.has_value());
        // A payload file is named identifier plus the kind's extension, and holds nothing else.
        EXPECT_EQ(*record.dataFile, uuidText(record.id) + "." + payloadExtension(record.kind));
        const QString file = path(*record.dataFile);
        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        // Every payload starts with the sealed-storage header, so none is left in plain form.
        EXPECT_TRUE(raw.readAll().startsWith(ClipboardSecureStorage::header()));
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_FALSE(record.isPinned);
    }
    // Index entry 2 is the oldest item, the edited text, whose sealed bytes decrypt to the
    // original whitespace.
    EXPECT_EQ(ClipboardSecureStorage::read(path(*index[2].dataFile)).value(), QByteArray("  first\n copy "));
    EXPECT_EQ(modeOf(path("history.json")), 0600u);

    // The pinned and deleted identifiers are stored, both empty, beside the test's own setting.
    QFile settings(UserDefaults::standardFilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The settings file is parsed as JSON so the comparison is independent of key order and
    // formatting.
    const auto stored = nlohmann::json::parse(settings.readAll().toStdString());
    EXPECT_EQ(stored, (nlohmann::json{{"clipboard.copySound", false},
                                      {"clipboard.pinnedItemIDs.v1", nlohmann::json::array()},
                                      {"clipboard.deletedItemIDs.v1", nlohmann::json::array()}}));

    // A second start must rebuild exactly the records the index holds, field for field.
    auto restarted = start();
    EXPECT_EQ(restarted->items(), index);
}

// Settings stored with the wrong type fall back to their defaults, while values of the right type
// are read as stored.
TEST_F(ClipboardModelTest, SettingsReadWithFallbacksAndWrongTypes)
{
    UserDefaults& defaults = UserDefaults::standard();
    // A string where an integer is expected: maximumItems reads back as its default of 50, not
    // 100.
    defaults.setString(Settings::maximumItems.name, u"100"_s);
    // A string "true" where a bool is expected reads as the default false.
    defaults.setString(Settings::deleteAfter30Days.name, u"true"_s);
    defaults.setBool(Settings::preservePinnedOnClearAll.name, false);
    defaults.setBool(Settings::saveImages.name, false);
    // A string of the right type is returned as written, even though "Title" is not one of the
    // other orders this test knows.
    defaults.setString(Settings::sortOrder.name, u"Title"_s);
    auto model = start();
    EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), 50);
    EXPECT_FALSE(Settings::read(UserDefaults::standard(), Settings::deleteAfter30Days));
    EXPECT_FALSE(Settings::read(UserDefaults::standard(), Settings::preservePinnedOnClearAll));
    EXPECT_TRUE(Settings::read(UserDefaults::standard(), Settings::saveText));
    EXPECT_TRUE(Settings::read(UserDefaults::standard(), Settings::saveRichText));
    EXPECT_FALSE(Settings::read(UserDefaults::standard(), Settings::saveImages));
    EXPECT_TRUE(Settings::read(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots));
    EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::sortOrder), u"Title"_s);
}

// A limit outside the range is clamped both when written and when read, and the in-memory items
// follow the limit only when it trims.
TEST_F(ClipboardModelTest, ItemLimitIsClampedInMemoryAsWhenStored)
{
    // One case: the limit written, and the value expected to read back and to be stored.
    struct Row {
        qint64 assigned;
        int expected;
    };
    std::vector<ClipboardRecord> records;
    for (int i = 0; i < 60; ++i)
        records.push_back(text(u"item %1"_s.arg(i), i));
    writeIndex(records);
    auto model = start();
    // Sixty records at the default limit of 50: the ten oldest are dropped as the index is loaded.
    ASSERT_EQ(model->items().size(), 50u); // the default limit trims at load

    // Worked cases: 30 and -1 rise to 50, 9000 falls to 5000, and 120 is kept as written.
    for (const Row row : {Row{30, 50}, Row{9000, 5000}, Row{-1, 50}, Row{120, 120}}) {
        SCOPED_TRACE(row.assigned);
        SettingChanges changed(Settings::maximumItems);
        Settings::write(UserDefaults::standard(), Settings::maximumItems, static_cast<int>(row.assigned));
        // Each write fires exactly one change notification, including one that is clamped.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), row.expected);
        // The stored integer is the clamped value, not the one passed in.
        EXPECT_EQ(UserDefaults::standard().integerValue(Settings::maximumItems.name), row.expected);
    }
    // Raising the limit does not bring back items trimmed at load, and the cases that lower it
    // clamp to 50, so the count stays at 50.
    EXPECT_EQ(model->items().size(), 50u);

    // A value written by hand outside the range reads back clamped.
    UserDefaults::standard().setInteger(Settings::maximumItems.name, 10);
    model.reset();
    model = start();
    EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), 50);
    EXPECT_EQ(model->items().size(), 50u);
}

// Files of items dropped by lowering the limit are deleted only once an index without them is on
// disk. If that save fails, every file stays until a retry succeeds.
TEST_F(ClipboardModelTest, ALargeTrimDeletesItsFilesOnlyAfterTheSaveThatDropsThem)
{
    for (const bool indexWritable : {true, false}) {
        SCOPED_TRACE(indexWritable ? "saved" : "save fails");
        // Each case starts from a fresh home, so the blocker folder of the failing case cannot
        // leak into the other.
        renewHome();
        std::vector<ClipboardRecord> records;
        for (int i = 0; i < 130; ++i)
            records.push_back(text(u"item %1"_s.arg(i), i));
        writeIndex(records);
        // The limit is raised first so all 130 items load before the trim below.
        UserDefaults::standard().setInteger(Settings::maximumItems.name, 130);
        auto model = start();
        ASSERT_EQ(model->items().size(), 130u);
        if (!indexWritable) {
            // Putting a folder with an entry inside where history.json should be makes every later
            // replacement of the index fail.
            ASSERT_TRUE(QFile::remove(path(u"history.json"_s)));
            QDir().mkpath(path(u"history.json/blocker"_s));
        }

        // Lowering the limit trims memory at once to 50, dropping the 80 oldest records.
        Settings::write(UserDefaults::standard(), Settings::maximumItems, 50);
        ASSERT_EQ(model->items().size(), 50u);
        if (indexWritable) {
            EXPECT_EQ(readIndex(), model->items());
            // The 80 dropped files go in the background; the 50 kept ones stay.
            QTRY_COMPARE_WITH_TIMEOUT(folderEntries().size(), 51, 5000);
            for (const ClipboardRecord& kept : model->items())
                EXPECT_TRUE(QFile::exists(path(*kept.dataFile)));
        } else {
            EXPECT_TRUE(model->storageIsReady()); // it saves again later
            // The failed save's outcome is taken: nothing was handed on for deletion.
            model->waitForSaves();
            // Flushes queued events so that any deletion posted by the failed save would already
            // have run before the files are counted.
            ASSERT_TRUE(testing::waitForPostedEvents());
            for (const ClipboardRecord& record : records)
                EXPECT_TRUE(QFile::exists(path(*record.dataFile)));
            // The way clears: the retry saves, and only then do the dropped files go.
            ASSERT_TRUE(QDir(path(u"history.json"_s)).removeRecursively());
            // The retry timer is found by its object name and fired through its signal, so the
            // test does not wait for its interval.
            auto* retry = model->findChild<QTimer*>(u"clipboard-save-retry"_s);
            ASSERT_NE(retry, nullptr);
            ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
            model->waitForSaves();
            // A successful retry after a failed save reports that the history is saved again.
            EXPECT_EQ(model->message(), u"The clipboard history is saved again."_s);
            EXPECT_EQ(readIndex(), model->items());
            QTRY_COMPARE_WITH_TIMEOUT(folderEntries().size(), 51, 5000);
        }
    }
}

// Payload files no record names (deletions still queued when the program ended) are
// removed after a good load; files of other names stay, and a failed load removes nothing.
TEST_F(ClipboardModelTest, PayloadFilesNoRecordNamesAreSweptOnlyAfterAGoodLoad)
{
    for (const bool loadFails : {false, true}) {
        SCOPED_TRACE(loadFails ? "load fails" : "good load");
        renewHome();
        const ClipboardRecord kept = text(u"kept"_s, 10);
        // text() writes the payload file, but this record and the image are left out of the index
        // below, so both files are unnamed.
        const ClipboardRecord dropped = text(u"dropped"_s, 20); // written, but in no index
        const ClipboardRecord image = record(ClipboardKind::image, u"image"_s, 30, false, QByteArray("png bytes"));
        // Names this store never gives stay; its own names no record gives go, even the
        // kept item's identifier with another extension.
        const QString other = uuidText(QUuid::createUuid());
        const QStringList foreign = {other.toLower() + u".txt"_s, u"notes.txt"_s, other + u".TXT"_s,
                                     u"{"_s + other + u"}.txt"_s, other + u".txt.bak"_s, other + u".jpg"_s};
        // These fit the store's naming but no record uses them: an identifier with another kind's
        // extension, and the kept item's identifier with the image extension.
        const QStringList unnamedOwn = {other + u".rtf"_s, QFileInfo(*kept.dataFile).completeBaseName() + u".png"_s};
        for (const QString& name : foreign + unnamedOwn)
            ASSERT_TRUE(ClipboardSecureStorage::write("not ours", path(name)));
        writeIndex({kept});
        if (loadFails)
            Keychain::setShared(std::make_shared<InMemoryKeychain>()); // the key is gone
        const auto before = diskState();

        auto model = start();
        ASSERT_EQ(model->storageIsReady(), !loadFails);
        // Destroying the model waits for background deletions, so the checks below see their
        // result.
        model.reset(); // waits for the files handed to the worker

        if (loadFails) {
            EXPECT_EQ(diskState(), before);
            continue;
        }
        EXPECT_TRUE(QFile::exists(path(*kept.dataFile)));
        EXPECT_FALSE(QFile::exists(path(*dropped.dataFile)));
        EXPECT_FALSE(QFile::exists(path(*image.dataFile)));
        for (const QString& name : foreign)
            EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
        for (const QString& name : unnamedOwn)
            EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
        // A restart after the sweep still opens the kept item and nothing else.
        EXPECT_EQ(start()->items(), std::vector<ClipboardRecord>{kept});
    }
}

// Under each sort order, pinned items stay on top and outside the limit, and the add trims only
// the oldest unpinned item.
TEST_F(ClipboardModelTest, LimitWithThreePinsUnderEverySortOrder)
{
    for (const char* order : {"Newest first", "Oldest first", "Title", "Content"}) {
        SCOPED_TRACE(order);
        renewHome();

        std::vector<ClipboardRecord> records;
        for (int i = 0; i < 3; ++i)
            records.push_back(text(u"pinned %1"_s.arg(i), 100000 + i, true));
        for (int i = 0; i < 50; ++i)
            records.push_back(text(u"entry %1"_s.arg(i, 2, 10, QChar('0')), 1000 + i));
        // Entry 49 has the largest age, 1049 seconds, so it is the oldest unpinned item.
        const ClipboardRecord oldest = records.back();
        writeIndex(records);
        UserDefaults::standard().setString(Settings::sortOrder.name, QString::fromLatin1(order));

        // 53 items load because only the 50 unpinned ones count against the default limit of 50.
        auto model = start();
        ASSERT_EQ(model->items().size(), 53u);
        // The add makes 51 unpinned items, so the oldest one goes: 3 pinned plus 50 unpinned
        // remain, 53 in all.
        model->saveEditedText(u"brand new"_s);

        // The pinned items stand outside the limit, but the count names every item.
        EXPECT_EQ(model->message(), u"Saved text \u2022 53 of 50 items"_s);
        const auto& items = model->items();
        ASSERT_EQ(items.size(), 53u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(items[i].isPinned);
        EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& r) { return r.preview == u"brand new"_s; }),
                  1);
        EXPECT_TRUE(std::none_of(items.begin(), items.end(), [&](const auto& r) { return r.id == oldest.id; }));
        // A trimmed item's payload is deleted as part of the save.
        EXPECT_FALSE(QFile::exists(path(*oldest.dataFile)));
        EXPECT_EQ(readIndex(), items);
        // Trimming is not a deletion by the user.
        EXPECT_TRUE(model->deletedRecordIDs().empty());
    }
}

// Each sort order applied to four items, with the pinned one always first. Writing the order
// re-sorts at once and saves the index.
TEST_F(ClipboardModelTest, SortOrders)
{
    // Ages: apple 30, banana 10, cherry 20, zulu 40 (pinned). So newest first gives Banana,
    // cherry, apple.
    const ClipboardRecord apple = record(ClipboardKind::richText, u"apple"_s, 30);
    const ClipboardRecord banana = record(ClipboardKind::image, u"Banana"_s, 10);
    const ClipboardRecord cherry = record(ClipboardKind::text, u"cherry"_s, 20);
    const ClipboardRecord pinned = record(ClipboardKind::text, u"zulu"_s, 40, true);
    writeIndex({apple, banana, cherry, pinned});
    auto model = start();

    struct Row {
        const char* order;
        std::vector<QString> expected;
    };
    // Title order ignores case: apple, Banana, cherry. Content and an unknown order both give the
    // same result as newest first here.
    for (const Row& row : {Row{"Newest first", {u"zulu"_s, u"Banana"_s, u"cherry"_s, u"apple"_s}},
                           Row{"Oldest first", {u"zulu"_s, u"apple"_s, u"cherry"_s, u"Banana"_s}},
                           Row{"Title", {u"zulu"_s, u"apple"_s, u"Banana"_s, u"cherry"_s}},
                           Row{"Content", {u"zulu"_s, u"Banana"_s, u"cherry"_s, u"apple"_s}},
                           Row{"Something else", {u"zulu"_s, u"Banana"_s, u"cherry"_s, u"apple"_s}}}) {
        SCOPED_TRACE(row.order);
        // A fresh spy for each case, so each write is shown to emit itemsChanged on its own.
        QSignalSpy saved(model.get(), &ClipboardModel::itemsChanged);
        Settings::write(UserDefaults::standard(), Settings::sortOrder, QString::fromLatin1(row.order));
        EXPECT_EQ(previews(model->items()), row.expected);
        // The index on disk is rewritten in the new order, not only the list in memory.
        EXPECT_EQ(previews(readIndex()), row.expected);
        // The stored order is the string as written, even an unknown one.
        EXPECT_EQ(UserDefaults::standard().stringValue(Settings::sortOrder.name), QString::fromLatin1(row.order));
        EXPECT_GE(saved.count(), 1);
    }
}

// A copy equal to the first item is skipped, but the comparison is made only with the item shown
// first.
TEST_F(ClipboardModelTest, RepeatOfTheTopItemIsNotAddedAgain)
{
    auto model = start();
    model->saveEditedText(u"same"_s);
    now_ = now_.addingSeconds(1);
    model->saveEditedText(u"same"_s);
    // The second identical save is ignored, leaving one item.
    EXPECT_EQ(model->items().size(), 1u);

    // With a pinned item on top, a copy is compared with that one and so added twice.
    model->togglePin(model->items().front());
    now_ = now_.addingSeconds(1);
    model->saveEditedText(u"again"_s);
    now_ = now_.addingSeconds(1);
    model->saveEditedText(u"again"_s);
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"same"_s, u"again"_s, u"again"_s}));
}

// Pins come from both the index and the stored pinned list. Identifiers of no loaded item are
// dropped, and the list is rewritten at load.
TEST_F(ClipboardModelTest, PinnedListOverridesTheIndexAndIsRewrittenAtLoad)
{
    const ClipboardRecord a = text(u"a"_s, 10);
    const ClipboardRecord b = text(u"b"_s, 20);
    const ClipboardRecord c = text(u"c"_s, 30, true);
    writeIndex({a, b, c});
    UserDefaults::standard().setStringArray(Settings::pinnedItemIDs.name,
                                            {uuidText(b.id), uuidText(QUuid::createUuid())});
    auto model = start();
    // b (age 20) and c (age 30) are both pinned and sorted newest first, above the unpinned a.
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_TRUE(model->items()[0].isPinned);
    EXPECT_TRUE(model->items()[1].isPinned);
    // The stored list now names exactly the loaded pinned items, the stray identifier gone.
    EXPECT_EQ(UserDefaults::standard().stringArrayValue(Settings::pinnedItemIDs.name),
              QStringList({uuidText(b.id), uuidText(c.id)}));
}

// Only parseable identifiers are kept as tombstones, and a lowercase repeat parses to the same
// identifier and collapses into one.
TEST_F(ClipboardModelTest, TombstonesKeepValidIdentifiersOnly)
{
    const QUuid kept = QUuid::createUuid();
    UserDefaults::standard().setStringArray(Settings::deletedItemIDs.name,
                                            {uuidText(kept), u"not-a-uuid"_s, uuidText(kept).toLower()});
    const ClipboardRecord a = text(u"a"_s, 10);
    writeIndex({a});
    auto model = start();
    // Three stored strings become one tombstone: "not-a-uuid" fails to parse, and the lowercase
    // copy is the same QUuid.
    EXPECT_EQ(model->deletedRecordIDs(), (std::set<QUuid>{kept}));

    // Removing an item by the user adds its identifier to the stored tombstones.
    model->remove(a);
    const auto stored = UserDefaults::standard().stringArrayValue(Settings::deletedItemIDs.name).value();
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()), (QSet<QString>{uuidText(kept), uuidText(a.id)}));
    // Two strings are stored: the lowercase duplicate and the invalid entry are not written back.
    EXPECT_EQ(stored.size(), 2);
}

// A plain payload and a plain index found at load are sealed in place. Files with no payload name
// are left alone.
TEST_F(ClipboardModelTest, LegacyPlainFilesAreSealedAtLoad)
{
    // A move to the sealed layout cut short: a payload is sealed, the rest and the index not.
    const ClipboardRecord a = text(u"sealed"_s, 10);
    // A record whose payload uses an uppercase legacy name and is stored unsealed.
    ClipboardRecord legacy{QUuid::createUuid(), ClipboardKind::text, u"legacy"_s, now_, u"LEGACY.TXT"_s, false,
                           std::nullopt};
    putFile(path("LEGACY.TXT"), "legacy");
    // The index is written unsealed, as in the earlier layout.
    putFile(path("history.json"), encodeHistoryIndex({a, legacy}));
    putFile(path("notes.md"), "ignored");

    auto model = start();
    ASSERT_TRUE(model->storageIsReady());
    EXPECT_EQ(model->items().size(), 2u);
    for (const char* name : {"LEGACY.TXT", "history.json"}) {
        QFile raw(path(QString::fromLatin1(name)));
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_TRUE(raw.readAll().startsWith(ClipboardSecureStorage::header())) << name;
    }
    QFile untouched(path("notes.md"));
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), QByteArray("ignored"));
    // The legacy item has the newest time (now_), so it sorts first, and its text is read from the
    // newly sealed file.
    EXPECT_EQ(model->fullText(model->items()[0]), u"legacy"_s);
}

// Every way the history can fail to open locks the store and leaves each byte as it was.
TEST_F(ClipboardModelTest, StorageLockLeavesEveryFileUnchanged)
{
    struct Case {
        const char* name;
        std::function<void(ClipboardModelTest&)> breakHistory;
    };
    // Each case breaks the history in a different way after the fixture has written a good sealed
    // index.
    const Case cases[] = {
        {"wrong key",
         [](ClipboardModelTest&) {
             auto other = std::make_shared<InMemoryKeychain>();
             // A random 32-byte key under the store's keychain entry: present but wrong, so
             // decryption fails.
             other->addPassword(ClipboardSecureStorage::keychainService, ClipboardSecureStorage::keychainAccount,
                                crypto::randomBytes(32));
             Keychain::setShared(other);
         }},
        {"no key at all", [](ClipboardModelTest&) { Keychain::setShared(std::make_shared<InMemoryKeychain>()); }},
        {"wrong key and a damaged index",
         [](ClipboardModelTest& t) {
             putFile(t.path("history.json"), "{ not json");
             auto other = std::make_shared<InMemoryKeychain>();
             other->addPassword(ClipboardSecureStorage::keychainService, ClipboardSecureStorage::keychainAccount,
                                crypto::randomBytes(32));
             Keychain::setShared(other);
         }},
        {"plain index of the earlier layout beside a sealed payload it cannot open",
         [](ClipboardModelTest& t) {
             // A plain "[]" index marks the earlier layout, so opening it would mean sealing every
             // payload. These cases place a payload that cannot be taken over.
             putFile(t.path("history.json"), "[]");
             QByteArray bytes = ClipboardSecureStorage::header();
             // A sealed header followed by random bytes: it looks sealed but cannot be opened with
             // the key in use.
             bytes += crypto::randomBytes(40);
             putFile(t.path("ZZZ.png"), bytes);
         }},
        {"plain index of the earlier layout beside a payload that cannot be read",
         [](ClipboardModelTest& t) {
             putFile(t.path("history.json"), "[]");
             // A folder with a payload extension cannot be read as a file.
             QDir().mkpath(t.path("folder.rtf"));
         }},
        {"plain index of the earlier layout beside a damaged payload",
         [](ClipboardModelTest& t) {
             putFile(t.path("history.json"), "[]");
             // The marker followed by too few bytes to be a sealed file.
             putFile(t.path("ZZZ.txt"), ClipboardSecureStorage::header() + QByteArray(30, 'x'));
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        renewHome();
        // A legacy plain payload beside the damage must not be sealed either.
        putFile(path("AAA-legacy.txt"), "legacy text");
        writeIndex({text(u"one"_s, 10), text(u"two"_s, 20, true)});
        // A stale pinned entry must not be rewritten either, unlike a good load, which cleans the
        // list.
        UserDefaults::standard().setStringArray(Settings::pinnedItemIDs.name, {u"stale"_s});
        row.breakHistory(*this);
        const auto before = diskState();
        const auto settingsBefore = settingsState();

        auto model = start();
        EXPECT_EQ(settingsState(), settingsBefore);
        EXPECT_FALSE(model->storageIsReady());
        EXPECT_TRUE(model->items().empty());
        ASSERT_TRUE(model->storageError().has_value());
        EXPECT_TRUE(model->storageError()->startsWith(
            u"Clipboard history could not be safely unlocked or saved. Existing files were left in place. "_s));
        // Checks that a cause follows the fixed prefix, without fixing its wording.
        EXPECT_GT(model->storageError()->size(), 95); // the prefix plus the error's own description

        // Nothing the user does afterwards touches the files either.
        model->saveEditedText(u"new text"_s);
        EXPECT_EQ(model->message(),
                  u"Could not securely save this clipboard item. Existing history was left in place."_s);
        EXPECT_TRUE(model->items().empty());
        // Writing settings that would trim or expire items must not delete anything while locked.
        Settings::write(UserDefaults::standard(), Settings::maximumItems, 60);
        Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, true);
        model->clearAll();
        EXPECT_EQ(diskState(), before);
    }
}

// With a sealed index the payloads are not opened at start: a damaged or unreadable one
// is found when its item is first needed, and nothing on disk changes.
TEST_F(ClipboardModelTest, APayloadIsCheckedWhenFirstNeededNotAtStart)
{
    struct Case {
        const char* name;
        // Each case receives the name of the payload file to damage.
        std::function<void(ClipboardModelTest&, const QString& file)> breakPayload;
    };
    const Case cases[] = {
        {"payload damaged",
         [](ClipboardModelTest& t, const QString& file) {
             QByteArray bytes = ClipboardSecureStorage::header();
             bytes += crypto::randomBytes(40);
             putFile(t.path(file), bytes);
         }},
        {"payload that cannot be read",
         [](ClipboardModelTest& t, const QString& file) {
             ASSERT_TRUE(QFile::remove(t.path(file)));
             QDir().mkpath(t.path(file));
         }},
        {"payload missing", [](ClipboardModelTest& t, const QString& file) { ASSERT_TRUE(QFile::remove(t.path(file))); }},
        // Not content of the earlier layout: this history's index is sealed.
        {"payload whose marker was zeroed",
         [](ClipboardModelTest& t, const QString& file) {
             QFile sealed(t.path(file));
             ASSERT_TRUE(sealed.open(QIODevice::ReadWrite));
             // Overwrites just the header with zero bytes. The rest of the file stays as it was,
             // so only the marker is lost.
             ASSERT_EQ(sealed.write(QByteArray(ClipboardSecureStorage::headerLength, '\0')),
                       ClipboardSecureStorage::headerLength);
         }},
        {"payload without the marker", [](ClipboardModelTest& t, const QString& file) { putFile(t.path(file), "broken"); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        renewHome();
        const ClipboardRecord good = text(u"good"_s, 10);
        const ClipboardRecord broken = text(u"broken"_s, 20);
        writeIndex({good, broken});
        row.breakPayload(*this, *broken.dataFile);
        const auto before = diskState();

        auto model = start();
        ASSERT_TRUE(model->storageIsReady());
        EXPECT_FALSE(model->storageError().has_value());
        ASSERT_EQ(model->items().size(), 2u);
        EXPECT_EQ(model->fullText(good), u"good"_s);
        // Restoring needs the payload, so this is where the fault surfaces, as a status message.
        model->restore(broken, false);
        EXPECT_EQ(model->message(),
                  u"Could not copy this item back to the clipboard because its saved content could not be read."_s);
        // When the payload cannot be read, the preview stands in for the full text.
        EXPECT_EQ(model->fullText(broken), u"broken"_s) << "the preview stands in";
        // awaitTask blocks until the asynchronous load finishes. The text load falls back to the
        // preview as well.
        EXPECT_EQ(awaitTask(model->loadFullText(broken)), u"broken"_s);
        // Loading the payload and the text counts yields no value, since neither can be produced
        // from the preview.
        EXPECT_FALSE(awaitTask(model->loadPayload(broken)));
        EXPECT_FALSE(awaitTask(model->loadTextCounts(broken)));
        model.reset();
        // Nor does the next start.
        model = start();
        EXPECT_EQ(model->fullText(broken), u"broken"_s);
        model.reset();
        // Compared after the model is gone, so any pending writes have been made.
        EXPECT_EQ(diskState(), before);
    }
}

// While the index cannot be replaced, saves fail but the store keeps working. No file the disk
// index still names is deleted until a later save drops it.
TEST_F(ClipboardModelTest, WhileTheIndexCannotBeWrittenNoFileItNamesIsDeleted)
{
    // Forty days old, so turning on deletion after 30 days expires it.
    const ClipboardRecord a = text(u"a"_s, 40 * 86400.0);
    const ClipboardRecord b = text(u"b"_s, 20);
    const ClipboardRecord c = text(u"c"_s, 10);
    writeIndex({a, b, c});
    auto model = start();
    ASSERT_TRUE(model->storageIsReady());

    // The index can no longer be replaced: saves fail, and the store keeps going.
    ASSERT_TRUE(QFile::remove(path("history.json")));
    QDir().mkpath(path("history.json/blocker"));
    // This save fails, yet the store stays usable and reports no storage error.
    model->togglePin(b);
    EXPECT_TRUE(model->storageIsReady());
    EXPECT_FALSE(model->storageError().has_value());

    model->saveEditedText(u"kept in memory"_s);
    // The add cannot be saved, so no "Saved" message appears.
    EXPECT_FALSE(model->message().startsWith(u"Saved"_s));
    model->remove(c);
    Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, true);
    // Rewriting the limit causes another failed save attempt.
    Settings::write(UserDefaults::standard(), Settings::maximumItems, 50);
    model->waitForSaves();
    // The index on disk still names a and c: their files stay until one names them no more.
    EXPECT_TRUE(QFile::exists(path(*a.dataFile)));
    EXPECT_TRUE(QFile::exists(path(*c.dataFile)));
    // Memory already shows the changes: a expired, c removed, and b pinned on top.
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"b"_s, u"kept in memory"_s}));

    // The way clears: the next retry saves the history as it is shown, and only then go
    // the files of the removed items.
    ASSERT_TRUE(QDir(path("history.json")).removeRecursively());
    auto* retry = model->findChild<QTimer*>(u"clipboard-save-retry"_s);
    ASSERT_NE(retry, nullptr);
    // 5 seconds between retries after a write fails for a reason other than a full disk.
    EXPECT_EQ(retry->interval(), 5000);
    ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
    model->waitForSaves();
    EXPECT_EQ(readIndex(), model->items());
    EXPECT_EQ(model->message(), u"The clipboard history is saved again."_s);
    // The files of a and c go only now, after an index without them has been written.
    EXPECT_FALSE(QFile::exists(path(*a.dataFile)));
    EXPECT_FALSE(QFile::exists(path(*c.dataFile)));
    const auto shownItems = model->items();
    model.reset();
    model = start();
    EXPECT_EQ(model->items(), shownItems);
    // The item kept only in memory while saves failed was written by the retry and survives a
    // restart.
    EXPECT_EQ(model->fullText(model->items()[1]), u"kept in memory"_s);
}

// A damaged index is renamed aside with its bytes intact, and the history is rebuilt from the
// payload files that can be opened.
TEST_F(ClipboardModelTest, DamagedIndexIsKeptAsideAndTheHistoryRebuiltFromItsFiles)
{
    struct Case {
        const char* name;
        std::function<void(ClipboardModelTest&)> breakIndex;
    };
    const Case cases[] = {
        {"sealed index damaged",
         [](ClipboardModelTest& t) {
             QFile f(t.path("history.json"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray bytes = f.readAll();
             // Flipping one bit of the last byte breaks the sealed content, so it no longer opens.
             bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
             f.seek(0);
             f.write(bytes);
         }},
        {"sealed index cut short",
         [](ClipboardModelTest& t) {
             QFile f(t.path("history.json"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Halving the file cuts off the end of the sealed content.
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"plain index that is no JSON", [](ClipboardModelTest& t) { putFile(t.path("history.json"), "{ not json"); }},
        {"record without isPinned",
         [](ClipboardModelTest& t) {
             putFile(t.path("history.json"),
                     R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"text","preview":"x","createdAt":1}])");
         }},
    };
    const QString notice = u"The clipboard history index was damaged. It was kept aside as “%1”, and the history "
                           u"was rebuilt from the saved items that could be read."_s;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        renewHome();
        const ClipboardRecord one = text(u"one"_s, 30);
        const ClipboardRecord two = text(u"two  words"_s, 20);
        // The preview "ignored" is not used: a rebuild takes the preview from the payload, here
        // the text of the RTF.
        const ClipboardRecord rich =
            record(ClipboardKind::richText, u"ignored"_s, 10, false, QByteArray("{\\rtf1\\ansi Hello {\\b bold}}"));
        writeIndex({one, two, rich});
        // The files tell the rebuilt history when each item was made.
        for (const ClipboardRecord& item : {one, two, rich}) {
            QFile payload(path(*item.dataFile));
            ASSERT_TRUE(payload.open(QIODevice::ReadWrite));
            // Worked: an item of age 20 gets a file time 20 seconds before now, so rebuilt items
            // keep their relative order.
            const auto age = static_cast<qint64>(startTime - item.createdAt.secondsSinceReferenceDate);
            ASSERT_TRUE(payload.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age),
                                            QFileDevice::FileModificationTime));
        }
        // The stored pinned list still applies to the rebuilt items.
        UserDefaults::standard().setStringArray(Settings::pinnedItemIDs.name, {uuidText(two.id)});
        // A payload that does not open is kept, under another name.
        const QString unreadable = path(uuidText(QUuid::createUuid()) + u".txt"_s);
        // A payload that looks sealed but does not open must be renamed, not deleted.
        putFile(unreadable, ClipboardSecureStorage::header() + crypto::randomBytes(40));
        row.breakIndex(*this);
        // Captured after the damage so the file kept aside can be compared byte for byte.
        const QByteArray damaged = fileBytes(path(u"history.json"_s));

        auto model = start();
        // The rebuilt index is saved after the load, so the test waits before reading the disk.
        model->waitForSaves();
        EXPECT_TRUE(model->storageIsReady());
        EXPECT_FALSE(model->storageError().has_value());
        QStringList previews;
        for (const ClipboardRecord& item : model->items())
            previews.append(item.preview + (item.isPinned ? u" (pinned)"_s : QString()));
        // "two  words" collapses to "two words" and is pinned. The rest are newest first: rich
        // (age 10), then one (age 30).
        EXPECT_EQ(previews, (QStringList{u"two words (pinned)"_s, u"Hello bold"_s, u"one"_s}));
        EXPECT_EQ(model->fullText(model->items()[2]), u"one"_s);

        // Exactly one file kept aside, under the index name plus a damaged- suffix.
        const QStringList kept = QDir(folder_).entryList({u"history.json.damaged-*"_s}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(fileBytes(path(kept[0])), damaged);
        EXPECT_EQ(model->message(), notice.arg(kept[0]));
        EXPECT_FALSE(QFile::exists(unreadable));
        // The unreadable payload stays, renamed with an ".unreadable" suffix.
        EXPECT_TRUE(QFile::exists(unreadable + u".unreadable"_s));
        EXPECT_EQ(readIndex(), model->items());

        // The history works again: a new item is saved beside the rebuilt ones, and the
        // next start opens it as it is.
        model->saveEditedText(u"after"_s);
        EXPECT_TRUE(model->message().startsWith(u"Saved text"_s)) << model->message().toStdString();
        EXPECT_EQ(readIndex(), model->items());
        EXPECT_EQ(model->items().size(), 4u);
        const auto rebuilt = model->items();
        model.reset();
        model = start();
        EXPECT_TRUE(model->storageIsReady());
        EXPECT_EQ(model->items(), rebuilt);
        // A clean restart shows the normal status, not the damage notice.
        EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);
    }
}

// Rebuilding from a damaged index writes twice: the damaged index kept aside, then the
// rebuilt one. A program ended between the two (here the rebuilt index finds the disk full,
// and the program is killed) finds the damaged index again at the next start and rebuilds
// again: it never finds no index, which would open an empty history whose next save lets
// the payload files be swept away.
TEST_F(ClipboardModelTest, ARebuildEndedBeforeItsIndexIsWrittenRebuildsAgainAtTheNextStart)
{
    // A real 1 MiB file system mounted over the history folder. It needs privileges, so without
    // them the test is skipped.
    testing::SmallDisk disk(folder_, 1024 * 1024);
    if (disk.notPermitted())
        GTEST_SKIP() << disk.failure().toStdString();
    ASSERT_TRUE(disk.failure().isEmpty()) << disk.failure().toStdString();
    writeIndex({text(u"one"_s, 30), text(u"two"_s, 20)});
    // Damages the index after the payloads are written, so a rebuild is needed.
    putFile(path(u"history.json"_s), "{ not json");
    // Not one more page fits.
    struct statvfs space {};
    ASSERT_EQ(::statvfs(QFile::encodeName(folder_).constData(), &space), 0);
    // Shrinks the disk to exactly its used bytes (used blocks times fragment size), leaving no
    // free block for the rebuilt index.
    ASSERT_TRUE(disk.resize(static_cast<qint64>(space.f_blocks - space.f_bfree) * static_cast<qint64>(space.f_frsize)));

    auto model = start();
    model->waitForSaves();
    ASSERT_EQ(model->items().size(), 2u);
    // The rebuild found the items but could not write its index, so the copies wait for room.
    EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::diskFull);
    // No save-before-quit is attempted, as for a killed process.
    model.reset(); // killed: nothing more is tried

    ASSERT_TRUE(disk.resize(1024 * 1024));
    model = start();
    model->waitForSaves();
    EXPECT_TRUE(model->storageIsReady());
    // With room again, the second start rebuilds the same two items, newest first.
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"two"_s, u"one"_s}));
    EXPECT_EQ(readIndex(), model->items());
}

// When the disk is full, copies are kept in memory, marked as not saved, and retried every 30
// seconds until they can be written.
TEST_F(ClipboardModelTest, AFullDiskKeepsTheCopiesAndSavesThemOnceThereIsRoom)
{
    struct Case {
        const char* name;
        // Writes fail when the target path ends with this text.
        const char* fullFor;        // the end of the paths whose writes find the disk full
        bool indexSavedAfterRemoval; // the index still fits: it is written without the waiting copy
    };
    const Case cases[] = {{"payload write", ".txt", true}, {"index write", "history.json", false}};
    const QString diskFull = u"The disk is full, so the latest copies are not saved yet. They are kept until the app "
                             u"quits and saved as soon as there is room."_s;
    const QString changesDiskFull = u"The disk is full, so the latest changes to the history are not saved yet. They are "
                                    u"kept until the app quits and saved as soon as there is room."_s;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        renewHome();
        auto model = start();
        model->saveEditedText(u"first"_s);
        const ClipboardRecord first = model->items().front();
        const QString firstFile = path(*first.dataFile);

        // Atomic so the flag can be flipped from the test thread while a save may run on another
        // thread.
        std::atomic<bool> full{true};
        const QString fullFor = QString::fromLatin1(row.fullFor);
        // Injects a write function that reports ENOSPC for matching paths and otherwise writes
        // sealed files as usual.
        model->setHistoryFileWrite([&full, fullFor](const QByteArray& plaintext, const QString& file,
                                                    ClipboardSecureStorage::SessionKey& key)
                                       -> Expected<void, ClipboardSecureStorageError> {
            if (full && file.endsWith(fullFor))
                return unexpected(ClipboardSecureStorageError::fileSystem(FileError{FileError::Step::write, ENOSPC, file}));
            return ClipboardSecureStorage::write(plaintext, file, key);
        });
        // The index as it stood before the disk filled up, for the case where it can no longer be
        // written.
        const auto savedIndex = readIndex();
        QSignalSpy waiting(model.get(), &ClipboardModel::unsavedItemsChanged);

        model->saveEditedText(u"second"_s);
        EXPECT_EQ(model->message(), diskFull);
        // Only the copy the disk had no room for is shown as not saved.
        const QUuid second = model->items().front().id;
        // Only the new copy is unsaved. The first was written before the disk filled.
        EXPECT_TRUE(model->isNotSaved(second));
        EXPECT_FALSE(model->isNotSaved(first.id));
        EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::diskFull);
        EXPECT_EQ(model->notSavedCount(), 1);
        // unsavedItemsChanged fires once when the copy starts to wait.
        EXPECT_EQ(waiting.count(), 1);
        model->remove(first);
        model->waitForSaves();
        EXPECT_TRUE(model->storageIsReady());
        ASSERT_EQ(model->items().size(), 1u);
        EXPECT_EQ(model->items()[0].preview, u"second"_s);
        EXPECT_TRUE(model->isNotSaved(second));
        EXPECT_EQ(model->fullText(model->items()[0]), u"second"_s);
        // The removed item's file goes at once, for its room; the index is saved as soon
        // as it fits, without the copy that waits.
        EXPECT_FALSE(QFile::exists(firstFile));
        if (row.indexSavedAfterRemoval) {
            // Payload case: the index still fits and is written, but it leaves out the copy whose
            // file is missing.
            EXPECT_TRUE(readIndex().empty());
        } else {
            EXPECT_EQ(readIndex(), savedIndex);
        }

        auto* retry = model->findChild<QTimer*>(u"clipboard-save-retry"_s);
        ASSERT_NE(retry, nullptr);
        EXPECT_TRUE(retry->isActive());
        // A full disk is retried every 30 seconds, slower than the 5 seconds used for other write
        // failures.
        EXPECT_EQ(retry->interval(), 30000);
        // Still full: the retry loses nothing.
        ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
        model->waitForSaves();
        EXPECT_EQ(readIndex().empty(), row.indexSavedAfterRemoval);
        // Where the index is not written the removal waits too, and the status says so.
        EXPECT_EQ(model->message(), row.indexSavedAfterRemoval ? diskFull : changesDiskFull);
        // In the index case the removal itself is an unsaved change, counted separately from
        // unsaved copies.
        EXPECT_EQ(model->notSavedChangeCount(), row.indexSavedAfterRemoval ? 0 : 1);
        EXPECT_EQ(model->fullText(model->items()[0]), u"second"_s);
        EXPECT_TRUE(model->isNotSaved(second));

        full = false;
        // With room again, one retry saves the waiting copy and the index.
        ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
        model->waitForSaves();
        EXPECT_FALSE(retry->isActive());
        EXPECT_FALSE(model->isNotSaved(second));
        EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::none);
        // Fires a second time as the copy stops waiting.
        EXPECT_EQ(waiting.count(), 2);
        EXPECT_EQ(model->message(), u"There is room on the disk again, and the clipboard history is saved."_s);
        EXPECT_EQ(readIndex(), model->items());

        model.reset();
        model = start();
        ASSERT_EQ(model->items().size(), 1u);
        EXPECT_EQ(model->fullText(model->items()[0]), u"second"_s);
    }
}

// Another cause that may pass (no file descriptors left for a moment): the copy is kept,
// capture goes on, and the save is tried again soon; nothing locks.
TEST_F(ClipboardModelTest, AWriteThatFailsForAnotherCauseKeepsTheCopyAndTriesAgainSoon)
{
    auto model = start();
    model->saveEditedText(u"first"_s);
    // Captured so the check below shows the failure neither starts nor stops monitoring.
    const bool monitoring = model->capture().isMonitoring();
    std::atomic<bool> failing{true};
    model->setHistoryFileWrite([&failing](const QByteArray& plaintext, const QString& file,
                                          ClipboardSecureStorage::SessionKey& key) -> Expected<void, ClipboardSecureStorageError> {
        if (failing && file.endsWith(u".txt"_s))
            return unexpected(ClipboardSecureStorageError::fileSystem(FileError{FileError::Step::open, EMFILE, file}));
        return ClipboardSecureStorage::write(plaintext, file, key);
    });

    model->saveEditedText(u"second"_s);
    const QString retrying = u"The latest copies could not be saved yet. They are kept until the app quits, and saving "
                             u"is tried again shortly. "_s;
    // The message is the fixed text with the cause appended, so it must be longer than the prefix.
    EXPECT_TRUE(model->message().startsWith(retrying) && model->message().size() > retrying.size())
        << model->message().toStdString(); // with the cause after it
    const QUuid second = model->items().front().id;
    EXPECT_TRUE(model->isNotSaved(second));
    EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::writeFailed);
    EXPECT_TRUE(model->storageIsReady());
    EXPECT_EQ(model->capture().isMonitoring(), monitoring);
    auto* retry = model->findChild<QTimer*>(u"clipboard-save-retry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isActive());
    EXPECT_EQ(retry->interval(), 5000);

    failing = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
    model->waitForSaves();
    EXPECT_FALSE(model->isNotSaved(second));
    EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::none);
    EXPECT_EQ(model->message(), u"The clipboard history is saved again."_s);
    EXPECT_EQ(readIndex(), model->items());
    model.reset();
    model = start();
    ASSERT_EQ(model->items().size(), 2u);
    EXPECT_EQ(model->fullText(model->items()[0]), u"second"_s);
}

// A disk of a fixed size for the history's files: a write finds it full (ENOSPC) when the
// files in the history folder and the new sealed file would not fit together, so removing
// files makes room as it does on a real disk.
class SmallDisk final {
public:
    SmallDisk(QString folder, qint64 capacity) : folder_(std::move(folder)), capacity_(capacity) {}

    // The returned function keeps a pointer to this object, so it may be called only while the
    // object lives.
    ClipboardHistoryWriter::FileWrite fileWrite()
    {
        return [this](const QByteArray& plaintext, const QString& file,
                      ClipboardSecureStorage::SessionKey& key) -> Expected<void, ClipboardSecureStorageError> {
            // The header, the nonce and the tag come with every sealed file.
            const qint64 sealed = plaintext.size() + ClipboardSecureStorage::headerLength + 12 + 16;
            if (used() + sealed > capacity_)
                return unexpected(ClipboardSecureStorageError::fileSystem(FileError{FileError::Step::write, ENOSPC, file}));
            return ClipboardSecureStorage::write(plaintext, file, key);
        };
    }

    // Sums the sizes of the plain and hidden files directly in the folder. Subfolders are not
    // counted.
    qint64 used() const
    {
        qint64 total = 0;
        for (const QFileInfo& file : QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden))
            total += file.size();
        return total;
    }

private:
    QString folder_;
    qint64 capacity_;
};

// The disk fills up: a copy waits in memory while the index is still saved without it;
// deleting another item frees its file at once, and that room saves the waiting copy.
TEST_F(ClipboardModelTest, DeletingAnItemMakesRoomForACopyThatWaitsForIt)
{
    // Each text is 20000 ASCII characters, so about 20 KB once encoded.
    const QString first(20000, u'a'), second(20000, u'b'), third(20000, u'c');
    auto model = start();
    model->saveEditedText(first);
    model->saveEditedText(second);
    const ClipboardRecord oldest = model->items()[1];
    ASSERT_EQ(model->fullText(oldest), first);
    // Room for new indexes, not for another copy of this size.
    const qint64 used = SmallDisk(folder_, 0).used();
    // 10000 spare bytes are enough for a new index but not for a 20000-byte payload.
    SmallDisk disk(folder_, used + 10000);
    model->setHistoryFileWrite(disk.fileWrite());

    model->saveEditedText(third);
    ASSERT_EQ(model->items().size(), 3u);
    const QUuid waiting = model->items()[0].id;
    EXPECT_TRUE(model->isNotSaved(waiting));
    EXPECT_EQ(model->notSavedCount(), 1);
    EXPECT_TRUE(model->message().startsWith(u"The disk is full"_s)) << model->message().toStdString();
    // What was saved stays saved, and the index names it all.
    EXPECT_EQ(ids(readIndex()), ids({model->items()[1], model->items()[2]}));
    // Quitting now: the one more try finds no room either.
    EXPECT_EQ(model->saveBeforeQuit(), 1);

    // Removing the oldest item deletes its roughly 20 KB file, and that room lets the waiting copy
    // be written straight away.
    model->remove(oldest);
    EXPECT_FALSE(QFile::exists(path(*oldest.dataFile)));
    EXPECT_FALSE(model->isNotSaved(waiting));
    EXPECT_EQ(model->notSavedCount(), 0);
    EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::none);
    // No disk-full message remains once the waiting copy is saved.
    EXPECT_EQ(model->message(), u"Clipboard item removed"_s);
    EXPECT_EQ(readIndex(), model->items());
    EXPECT_EQ(model->saveBeforeQuit(), 0);

    model.reset();
    model = start();
    ASSERT_EQ(model->items().size(), 2u);
    EXPECT_EQ(model->fullText(model->items()[0]), third);
    EXPECT_EQ(model->fullText(model->items()[1]), second);
}

// When the keyring is locked, absent or its prompt was cancelled at start, the store stays closed
// and polls the keyring. It opens by itself once the keyring answers, and a copy made meanwhile is
// then saved.
TEST_F(ClipboardModelTest, ALockedOrAbsentKeyringIsWaitedForAndTheHistoryOpensOnceItAnswers)
{
    struct Case {
        const char* name;
        int32_t status;
        const char16_t* cause;
    };
    const Case cases[] = {
        {"keyring locked", KeychainStatus::interactionNotAllowed,
         u"The keyring is locked, so the history cannot be opened. Unlock the keyring (for example by signing in "
         u"again or in the Passwords and Keys app); the history opens by itself once it is unlocked."},
        {"no keyring running", KeychainStatus::notAvailable,
         u"No keyring service is running, so the history cannot be opened. Start your desktop's keyring (such as "
         u"GNOME Keyring or KWallet, or run “gnome-keyring-daemon --start --components=secrets”); the history opens "
         u"by itself once it runs."},
        // Cancelled, the prompt leaves a keyring that runs, and says so.
        {"keyring prompt cancelled", KeychainStatus::userCanceled,
         u"The keyring's prompt was cancelled, so the history cannot be opened or saved. Unlock the keyring (for "
         u"example in the Passwords and Keys app); the history opens and is saved by itself once it is unlocked."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        renewHome();
        writeIndex({text(u"kept"_s, 10)});
        // The fixture's shared keychain is expected to be the in-memory one, so failures can be
        // set on it.
        auto keychain = std::dynamic_pointer_cast<InMemoryKeychain>(Keychain::shared());
        ASSERT_NE(keychain, nullptr);
        keychain->failWith(row.status);
        const auto before = diskState();

        auto model = start();
        EXPECT_FALSE(model->storageIsReady());
        EXPECT_TRUE(model->items().empty());
        ASSERT_TRUE(model->storageError().has_value());
        // The cause-specific advice closes the storage error.
        EXPECT_TRUE(model->storageError()->endsWith(QString::fromUtf16(row.cause))) << model->storageError()->toStdString();
        // Such a status must not be reported as a missing key.
        EXPECT_FALSE(model->storageError()->contains(u"not found"_s));
        // The poll timer is found by object name and fired directly.
        auto* check = model->findChild<QTimer*>(u"clipboard-keyring-check"_s);
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(check->isActive());

        // Still closed: a check changes nothing.
        ASSERT_TRUE(QMetaObject::invokeMethod(check, "timeout"));
        // The keyring is asked on a worker; its answer comes back queued.
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_TRUE(testing::waitForPostedEvents());
        EXPECT_FALSE(model->storageIsReady());
        EXPECT_EQ(diskState(), before);

        // A copy made meanwhile is kept and shown as not saved; nothing is written, and
        // quitting now would lose it.
        EXPECT_TRUE(model->acceptsCopies());
        model->saveEditedText(u"made while waiting"_s);
        ASSERT_EQ(model->items().size(), 1u);
        const QUuid meanwhile = model->items()[0].id;
        EXPECT_TRUE(model->isNotSaved(meanwhile));
        EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::keyUnavailable);
        EXPECT_EQ(model->message(), keyringWaitMessage);
        EXPECT_EQ(model->fullText(model->items()[0]), u"made while waiting"_s);
        // Quitting now would lose the one unsaved copy.
        EXPECT_EQ(model->saveBeforeQuit(), 1);
        EXPECT_EQ(diskState(), before);

        keychain->failWith(KeychainStatus::success);
        ASSERT_TRUE(QMetaObject::invokeMethod(check, "timeout"));
        // Opening runs in the background, so the test polls for readiness for up to 5 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->storageIsReady(); }, 5000));
        model->waitForSaves();
        EXPECT_FALSE(model->storageError().has_value());
        // The waiting copy is newer than the stored item, so it sorts first.
        EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"made while waiting"_s, u"kept"_s}));
        EXPECT_EQ(model->fullText(model->items()[1]), u"kept"_s);
        EXPECT_FALSE(model->isNotSaved(meanwhile));
        EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::none);
        EXPECT_EQ(model->message(), u"The keyring is unlocked, and the clipboard history is saved."_s);
        EXPECT_EQ(readIndex(), model->items());
        // The poll stops once the keyring has answered.
        EXPECT_FALSE(check->isActive());
        model->saveEditedText(u"new"_s);
        EXPECT_EQ(readIndex(), model->items());

        // The next start opens all three.
        const auto shown = model->items();
        model.reset();
        model = start();
        EXPECT_EQ(model->items(), shown);
        EXPECT_EQ(model->fullText(model->items()[1]), u"made while waiting"_s);
    }
}

// A keyring that is locked when the history's first file is to be written (a new history
// opens without the key): the copy waits in memory, marked, and is saved once the key can
// be had.
TEST_F(ClipboardModelTest, ACopyMadeWhileTheKeyIsUnavailableIsSavedOnceItIs)
{
    auto keychain = std::dynamic_pointer_cast<InMemoryKeychain>(Keychain::shared());
    ASSERT_NE(keychain, nullptr);
    auto model = start();
    ASSERT_TRUE(model->storageIsReady());
    // Start succeeded, so the failure surfaces only when the first file is written.
    keychain->failWith(KeychainStatus::interactionNotAllowed);
    QSignalSpy waiting(model.get(), &ClipboardModel::unsavedItemsChanged);

    model->saveEditedText(u"copied while locked"_s);
    EXPECT_TRUE(model->storageIsReady());
    ASSERT_EQ(model->items().size(), 1u);
    const QUuid copy = model->items()[0].id;
    EXPECT_TRUE(model->isNotSaved(copy));
    EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::keyUnavailable);
    EXPECT_EQ(model->message(), keyringWaitMessage);
    EXPECT_EQ(waiting.count(), 1);
    // Not even an index is written while the key is missing.
    EXPECT_FALSE(QFile::exists(path(u"history.json"_s)));
    EXPECT_EQ(model->fullText(model->items()[0]), u"copied while locked"_s);
    EXPECT_EQ(model->saveBeforeQuit(), 1);

    auto* check = model->findChild<QTimer*>(u"clipboard-keyring-check"_s);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isActive());
    keychain->failWith(KeychainStatus::success);
    ASSERT_TRUE(QMetaObject::invokeMethod(check, "timeout"));
    // Polls until the copy is saved, for up to 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isNotSaved(copy); }, 5000));
    EXPECT_FALSE(check->isActive());
    EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::none);
    EXPECT_EQ(model->message(), u"The keyring is unlocked, and the clipboard history is saved."_s);
    EXPECT_EQ(readIndex(), model->items());

    model.reset();
    model = start();
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->fullText(model->items()[0]), u"copied while locked"_s);
}

// Unreadable settings produce one notice. The first settings write keeps the damaged file aside,
// and the next start is silent.
TEST_F(ClipboardModelTest, UnreadableSettingsAreReportedOnceAndKeptAside)
{
    const QString settings = UserDefaults::standardFilePath();
    // JSON cut off in the middle of a string, so the whole file cannot be parsed.
    putFile(settings, "{\"clipboard.maxItems\": 60, \"cut short");
    // Makes the settings store load the damaged file.
    UserDefaults::resetStandard();
    const QString notice = u"Your settings could not be read, so they were reset to their defaults. The damaged "
                           u"settings file was kept beside the new one."_s;

    auto model = start();
    EXPECT_EQ(model->message(), notice);
    Settings::write(UserDefaults::standard(), Settings::maximumItems, 70); // the first write keeps the damaged file aside
    // The damaged file is kept beside the settings file, under its name plus an unreadable-
    // suffix.
    const QStringList aside =
        QDir(QFileInfo(settings).path()).entryList({QFileInfo(settings).fileName() + u".unreadable-*"_s}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(QFileInfo(settings).path() + u"/"_s + aside[0]), "{\"clipboard.maxItems\": 60, \"cut short");

    // The next start finds readable settings and says nothing about them.
    model.reset();
    // Reloads settings from the file as rewritten by the write above.
    UserDefaults::resetStandard();
    quiet();
    model = start();
    EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);
    // The value written after the reset persists.
    EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), 70);
}

// An add whose index write fails reports a retry and marks the new copy unsaved, without locking
// the store.
TEST_F(ClipboardModelTest, FailedIndexWriteWhileAddingSaysTheSaveIsTriedAgain)
{
    auto model = start();
    model->saveEditedText(u"first"_s);
    ASSERT_TRUE(QFile::remove(path("history.json")));
    QDir().mkpath(path("history.json/blocker"));
    model->saveEditedText(u"second"_s);
    EXPECT_TRUE(model->message().startsWith(u"The latest copies could not be saved yet."_s)) << model->message().toStdString();
    EXPECT_TRUE(model->storageIsReady());
    EXPECT_TRUE(model->isNotSaved(model->items().front().id));
    EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::writeFailed);
}

// A payload name that is not a plain file name in the history folder is treated as a missing
// payload. Nothing outside that set of names is read, counted or deleted.
TEST_F(ClipboardModelTest, PayloadNamesOutsideThePlainPatternAreMissingPayloads)
{
    const QString outside = QFileInfo(folder_).path() + "/outside.txt";
    // Cases: parent traversal, an absolute path beside the folder, the index's own name, a
    // subfolder path, a foreign extension, an empty name and "..".
    for (const QString& name : {u"../outside.txt"_s, outside, u"history.json"_s, u"sub/x.txt"_s, u"x.exe"_s,
                                QString(), u".."_s}) {
        SCOPED_TRACE(name.toStdString());
        renewHome();
        // Recreated for every case, so that a deletion in any case would show.
        putFile(outside, "outside");
        QDir().mkpath(path("sub"));
        putFile(path("sub/x.txt"), "in a subfolder");
        const ClipboardRecord good = text(u"good"_s, 1);
        ClipboardRecord bad = record(ClipboardKind::text, u"preview only"_s, 5);
        bad.dataFile = name;
        writeIndex({good, bad});

        auto model = start();
        ASSERT_TRUE(model->storageIsReady());
        EXPECT_EQ(model->fullText(bad), u"preview only"_s);
        // Storage usage counts only the good item's file, not the file a bad name points at.
        EXPECT_EQ(model->storageUsage().textBytes, QFileInfo(path(*good.dataFile)).size());
        model->restore(bad, false);
        // Restoring falls back to the preview text on the clipboard.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"preview only"_s);
        model->remove(bad);
        model->clearAll();
        // 7 is the length of "outside": the file outside the folder is unchanged.
        EXPECT_EQ(QFileInfo(outside).size(), 7);
        // history.json is still a file, so neither the record naming it nor clearAll removed it.
        EXPECT_TRUE(QFileInfo(path("history.json")).isFile());
        EXPECT_TRUE(QFileInfo::exists(path("sub/x.txt")));
    }
}

// A sync is requested of the registered scheduler once for each save that reaches disk. A skipped
// repeat and a failed save request none.
TEST_F(ClipboardModelTest, SavesAskTheRegisteredSchedulerForASync)
{
    // Counts calls and keeps the model it was given.
    struct CountingScheduler final : ClipboardSyncScheduler {
        int calls = 0;
        ClipboardModel* model = nullptr;
        void scheduleSync(ClipboardModel& m) override
        {
            ++calls;
            model = &m;
        }
    } scheduler;
    // The scheduler is a local, so it is unregistered at the end, before it goes out of scope.
    ClipboardSyncScheduler::registerScheduler(&scheduler);
    auto model = start();
    EXPECT_EQ(scheduler.calls, 0);
    model->saveEditedText(u"x"_s);
    EXPECT_EQ(scheduler.calls, 1);
    EXPECT_EQ(scheduler.model, model.get());
    model->saveEditedText(u"x"_s); // a repeat saves nothing
    EXPECT_EQ(scheduler.calls, 1);

    QFile::remove(path("history.json"));
    // Blocks the index, so the next save fails.
    QDir().mkpath(path("history.json/blocker"));
    model->saveEditedText(u"y"_s);
    // A failed save does not request a sync.
    EXPECT_EQ(scheduler.calls, 1);
    ClipboardSyncScheduler::registerScheduler(nullptr);
}

// Writing a setting's current value fires no change notification, but writing the same sort order
// still re-sorts and saves.
TEST_F(ClipboardModelTest, SameValueAssignments)
{
    auto model = start();
    SettingChanges screenshots(Settings::automaticallyCopiesScreenshots);
    // Screenshots default to on, so choosing on again changes nothing.
    chooseScreenshots(true);
    EXPECT_EQ(screenshots.count(), 0);
    chooseScreenshots(false);
    EXPECT_EQ(screenshots.count(), 1);
    EXPECT_EQ(UserDefaults::standard().boolValue(Settings::automaticallyCopiesScreenshots.name), false);

    // Assigning the same sort order still sorts and saves.
    model->saveEditedText(u"x"_s);
    // Removing the index shows that the same-value write below writes it again.
    ASSERT_TRUE(QFile::remove(path("history.json")));
    Settings::write(UserDefaults::standard(), Settings::sortOrder, Settings::read(UserDefaults::standard(), Settings::sortOrder));
    EXPECT_TRUE(QFile::exists(path("history.json")));
}

// A copy the disk has no room for when the program ends is lost: its count and cause are
// logged as an error, and the next start tells the user once, unless they chose to quit
// anyway. (A real disk that is full: a small one mounted over the history folder.)
TEST_F(ClipboardModelTest, CopiesLostWhenTheProgramEndsAreLoggedAndToldOnceAtTheNextStart)
{
    for (const bool userAccepted : {false, true}) {
        SCOPED_TRACE(userAccepted ? "the user chose to quit anyway" : "the session ends");
        renewHome();
        // A 256 KiB disk mounted over the history folder. Skipped where mounting is not permitted.
        const testing::SmallDisk disk(folder_, 256 * 1024);
        if (disk.notPermitted())
            GTEST_SKIP() << disk.failure().toStdString();
        ASSERT_TRUE(disk.failure().isEmpty()) << disk.failure().toStdString();
        auto model = start();
        model->saveEditedText(u"a small note"_s);
        // 300 KiB of text cannot fit on a 256 KiB disk, so this copy waits.
        model->saveEditedText(QString(300 * 1024, u'x'));
        ASSERT_EQ(model->saveWait(), ClipboardModel::SaveWait::diskFull);
        ASSERT_EQ(model->notSavedCount(), 1);

        // Captures log output from here on, so only the end's lines are searched.
        const testing::CapturedLog log;
        // saveBeforeEnding returns the number of copies lost, and writes one log line giving the
        // count and the cause.
        EXPECT_EQ(model->saveBeforeEnding(userAccepted), 1);
        EXPECT_EQ(log.linesContaining(u"kelmar.history: 1 copy could not be saved and is lost as the program ends: the disk is full"_s).size(), 1)
            << log.lines().join(u'\n').toStdString();
        model.reset();

        model = start();
        // Only the small note was saved.
        EXPECT_EQ(model->items().size(), 1u);
        if (userAccepted) {
            EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);
            continue;
        }
        EXPECT_EQ(model->message(), u"When the app last ended, 1 copies could not be saved and were lost."_s);
        // The stored count of lost copies is removed once it has been reported.
        EXPECT_FALSE(UserDefaults::standard().contains(Settings::key(Settings::copiesLostAtLastEnd)));
        model.reset();
        // A second start does not repeat the notice.
        model = start();
        EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);
    }
}

// A copy taken just before the end is still on its way to disk when the end asks what is
// not saved: the answer waits for that write, so a write that fails counts as lost (and
// the user is asked, or told at the next start) instead of passing for saved.
TEST_F(ClipboardModelTest, TheEndCountsACopyWhoseWriteIsStillUnderWay)
{
    for (const bool sessionEnds : {false, true}) {
        SCOPED_TRACE(sessionEnds ? "the session ends" : "the user quits");
        renewHome();
        auto model = start();
        // Every payload write fails with ENOSPC.
        model->setHistoryFileWrite([](const QByteArray& plaintext, const QString& file,
                                      ClipboardSecureStorage::SessionKey& key) -> Expected<void, ClipboardSecureStorageError> {
            if (file.endsWith(u".txt"_s))
                return unexpected(ClipboardSecureStorageError::fileSystem(FileError{FileError::Step::write, ENOSPC, file}));
            return ClipboardSecureStorage::write(plaintext, file, key);
        });
        const QString copied = u"copied just before the end"_s;
        // addItem is used directly, so the payload write may still be under way when the end is
        // asked.
        model->addItem(ClipboardKind::text, copied, std::nullopt, copied, u"txt"_s);

        if (sessionEnds) {
            // The pending write is awaited and fails, so the copy counts as lost and is reported
            // at the next start.
            EXPECT_EQ(model->saveBeforeEnding(false), 1);
            model.reset();
            model = start();
            EXPECT_EQ(model->message(), u"When the app last ended, 1 copies could not be saved and were lost."_s);
        } else {
            // When the user quits, the same copy counts as unsaved.
            EXPECT_EQ(model->saveBeforeQuit(), 1);
        }
    }
}

// Each call to the shared accessor returns the same model instance.
TEST_F(ClipboardModelTest, SharedModelIsOneInstance)
{
    ClipboardModel& first = ClipboardSharedModel::shared();
    EXPECT_EQ(&first, &ClipboardSharedModel::shared());
}

} // namespace
} // namespace kelmar
