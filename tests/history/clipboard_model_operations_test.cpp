/*
 * Exercises the clipboard history model's user-facing operations against the fixture's home
 * folder. Each test writes an index of records with writeIndex, starts a model with start, acts on
 * it, and checks the shown items, the status message, the tombstoned identifiers, the payload
 * files left in the folder and that readIndex matches items(). The operations covered are the
 * expiry sweep, pinning, removal, clearing, reading full text per kind, saving edited text,
 * preview cleaning, search, storage accounting and copying back to the clipboard. The copy-back
 * tests also compare the capture's last change with the pasteboard's change count, so that a
 * restored item is not captured a second time.
 */
#include "clipboard_model_fixture.h"
#include "history/clipboard_capture.h"
#include "encoded_image.h"

#include "platform/settings_registry.h"
#include "platform/pasteboard.h"
#include "support/black_png.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>

#include <functional>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;
using testing::encodedImage;

// Seconds in one day, used to scale the record ages passed to text() and record().
constexpr double day = 86400.0;

// Encodes a solid red ARGB32 picture of the given size as PNG, so the payload is real and
// decodable; the copy-back tests compare these exact bytes and the decoded size.
QByteArray redPngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return encodedImage(image, "png");
}

TEST_F(ClipboardModelTest, ExpirySweepRemovesOnlyUnpinnedItemsOlderThan30Days)
{
    // These ages fix the boundary: 30 * 86400 s is kept and one second more is swept, so only
    // items strictly older than 30 days go, and a pinned item at 90 days is kept.
    const ClipboardRecord exactly = text(u"exactly 30 days"_s, 30 * day);
    const ClipboardRecord older = text(u"a second older"_s, 30 * day + 1);
    const ClipboardRecord pinnedOld = text(u"pinned and old"_s, 90 * day, true);
    const ClipboardRecord recent = text(u"recent"_s, 1);
    writeIndex({recent, exactly, older, pinnedOld});

    auto model = start();
    EXPECT_EQ(model->items().size(), 4u); // the sweep is off by default
    EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);

    // Writing the setting alone runs the sweep, with no further call on the model; what remains is
    // ordered pinned first, then newest to oldest.
    Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, true);
    EXPECT_EQ(previews(model->items()),
              (std::vector<QString>{u"pinned and old"_s, u"recent"_s, u"exactly 30 days"_s}));
    EXPECT_EQ(model->message(), u"Removed 1 clipboard item older than 30 days"_s);
    // The expiry is this computer's retention: nothing tells other computers to delete it.
    EXPECT_TRUE(model->deletedRecordIDs().empty());
    EXPECT_EQ(UserDefaults::standard().stringArrayValue(Settings::deletedItemIDs.name).value_or(QStringList()), QStringList());
    // The swept item loses its payload file, while the item exactly at the boundary keeps its own.
    EXPECT_FALSE(QFile::exists(path(*older.dataFile)));
    EXPECT_TRUE(QFile::exists(path(*exactly.dataFile)));
    EXPECT_EQ(readIndex(), model->items());
    EXPECT_EQ(UserDefaults::standard().boolValue(Settings::deleteAfter30Days.name), true);

    // Nothing more to sweep: no save and the status stays.
    model->saveEditedText(u"status"_s);
    // The edited-text save gives a fresh status to compare against; a second write of the same
    // setting that did report would replace it.
    const QString status = model->message();
    Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, true);
    EXPECT_EQ(model->message(), status);

    // At start-up the sweep runs by itself once the switch is on.
    model.reset();
    // One more second ages "exactly 30 days" past the boundary, so the restarted model's own sweep
    // removes it, and "status" and "recent" stay.
    now_ = now_.addingSeconds(1);
    auto restarted = start();
    EXPECT_EQ(previews(restarted->items()), (std::vector<QString>{u"pinned and old"_s, u"status"_s, u"recent"_s}));
    EXPECT_EQ(restarted->message(), u"Removed 1 clipboard item older than 30 days"_s);
}

TEST_F(ClipboardModelTest, PinningMovesAndReports)
{
    const ClipboardRecord a = text(u"a"_s, 10);
    const ClipboardRecord b = text(u"b"_s, 20);
    writeIndex({a, b});
    auto model = start();

    // Pinning b lifts it above the newer a and stores its identifier in the pinned-IDs setting;
    // unpinning returns it below a by age and empties that list.
    model->togglePin(b);
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"b"_s, u"a"_s}));
    EXPECT_EQ(model->message(), u"Pinned item saved at the top"_s);
    EXPECT_EQ(UserDefaults::standard().stringArrayValue(Settings::pinnedItemIDs.name), QStringList{uuidText(b.id)});

    model->togglePin(b);
    EXPECT_EQ(previews(model->items()), (std::vector<QString>{u"a"_s, u"b"_s}));
    EXPECT_EQ(model->message(), u"Item unpinned"_s);
    EXPECT_EQ(UserDefaults::standard().stringArrayValue(Settings::pinnedItemIDs.name), QStringList());

    // An item no longer in the history changes nothing at all.
    const QString status = model->message();
    model->togglePin(text(u"gone"_s, 1));
    EXPECT_EQ(model->message(), status);
}

TEST_F(ClipboardModelTest, UnpinningMayLeaveOneOverTheLimitUntilTheNextTrim)
{
    std::vector<ClipboardRecord> records;
    records.push_back(text(u"pinned"_s, 5000, true));
    for (int i = 0; i < 50; ++i)
        records.push_back(text(u"entry %1"_s.arg(i), 100 + i));
    writeIndex(records);
    auto model = start();
    // After unpinning there are 51 unpinned items against the default limit of 50, the limit the
    // edited-text status reports, yet togglePin trims nothing.
    model->togglePin(records.front());
    EXPECT_EQ(model->items().size(), 51u);
    // The next addition trims to 50: 52 items lose the two oldest, and the former pin, at 5000 s,
    // is among them.
    model->saveEditedText(u"next"_s);
    EXPECT_EQ(model->items().size(), 50u);
    EXPECT_TRUE(std::none_of(model->items().begin(), model->items().end(),
                             [&](const auto& r) { return r.id == records.front().id; }));
}

// The store tells of items leaving the history once per change that removed some (a
// copy past the limit, a deletion), and never for one that removed none (a copy under
// the limit, a pin, a copy into the room a deletion left).
TEST_F(ClipboardModelTest, OnlyChangesThatRemoveItemsTellOfRemovedItems)
{
    std::vector<ClipboardRecord> records;
    for (int i = 0; i < 49; ++i)
        records.push_back(text(u"entry %1"_s.arg(i), 100 + i));
    writeIndex(records);
    auto model = start();
    ASSERT_EQ(model->items().size(), 49u);
    QSignalSpy removals(model.get(), &ClipboardModel::itemsRemoved);
    // With 49 items under the limit of 50, this add fills to 50 without a removal, and the next
    // one makes 51, so one item is trimmed.
    model->add(ClipboardKind::text, u"fiftieth"_s, QByteArray("fiftieth"), u"txt"_s);
    EXPECT_EQ(removals.count(), 0) << "a copy under the limit";
    model->add(ClipboardKind::text, u"past the limit"_s, QByteArray("past the limit"), u"txt"_s);
    EXPECT_EQ(removals.count(), 1) << "a copy past the limit drops the oldest";
    EXPECT_EQ(model->items().size(), 50u);
    // records.front() is entry 0, the newest of the written entries, so the trim above did not
    // drop it, and both the pin and the removal find it.
    model->togglePin(records.front());
    EXPECT_EQ(removals.count(), 1) << "a pin";
    model->remove(records.front());
    EXPECT_EQ(removals.count(), 2) << "a deletion";
    model->add(ClipboardKind::text, u"again under"_s, QByteArray("again under"), u"txt"_s);
    EXPECT_EQ(removals.count(), 2) << "a copy that fills the room a deletion left";
}

TEST_F(ClipboardModelTest, RemoveDeletesPayloadAndTombstonesEvenWhenAlreadyGone)
{
    const ClipboardRecord a = text(u"a"_s, 10);
    const ClipboardRecord b = text(u"b"_s, 20);
    writeIndex({a, b});
    auto model = start();

    model->remove(a);
    EXPECT_EQ(previews(model->items()), std::vector<QString>{u"b"_s});
    EXPECT_FALSE(QFile::exists(path(*a.dataFile)));
    EXPECT_EQ(model->message(), u"Clipboard item removed"_s);

    // A record no longer listed still loses its file and is tombstoned.
    const ClipboardRecord stray = text(u"stray"_s, 1);
    model->remove(stray);
    EXPECT_FALSE(QFile::exists(path(*stray.dataFile)));
    EXPECT_EQ(model->deletedRecordIDs(), (std::set<QUuid>{a.id, stray.id}));
    EXPECT_EQ(readIndex(), model->items());
}

TEST_F(ClipboardModelTest, ClearAllWithAndWithoutKeepingPins)
{
    struct Row {
        bool keepPinned;
        bool hasPinned;
        std::vector<QString> remaining;
        QString message;
    };
    // In the third row the setting keeps pins but none exists: nothing remains, yet the message
    // still names kept pins, because the message follows the setting and not the pins found.
    for (const Row& row : {Row{true, true, {u"pinned"_s}, u"Clipboard history cleared; pinned items kept"_s},
                           Row{false, true, {}, u"Clipboard history cleared"_s},
                           Row{true, false, {}, u"Clipboard history cleared; pinned items kept"_s}}) {
        SCOPED_TRACE(row.message.toStdString() + (row.hasPinned ? " with a pin" : " without pins"));
        renewHome();
        const ClipboardRecord pinned = text(u"pinned"_s, 30, row.hasPinned);
        const ClipboardRecord plain = text(u"plain"_s, 10);
        writeIndex({pinned, plain});
        UserDefaults::standard().setBool(Settings::preservePinnedOnClearAll.name, row.keepPinned);

        auto model = start();
        model->clearAll();
        EXPECT_EQ(previews(model->items()), row.remaining);
        EXPECT_EQ(model->message(), row.message);
        EXPECT_FALSE(QFile::exists(path(*plain.dataFile)));
        // The pinned item's payload file survives exactly when a pin was kept.
        EXPECT_EQ(QFile::exists(path(*pinned.dataFile)), !row.remaining.empty());
        EXPECT_EQ(readIndex(), model->items());
        // In every row the plain record's identifier is tombstoned, whether or not a pin stays.
        EXPECT_EQ(model->deletedRecordIDs().count(plain.id), 1u);
    }

    // An empty history still saves and reports.
    renewHome();
    auto empty = start();
    empty->clearAll();
    EXPECT_TRUE(QFile::exists(path("history.json")));
    EXPECT_EQ(empty->message(), u"Clipboard history cleared; pinned items kept"_s);
}

TEST_F(ClipboardModelTest, FullTextOfEachKind)
{
    const QString longText = QString(u"word "_s).repeated(300) + u"\n\tend"_s;
    // The preview is the cleaned text while the payload is the original with its newline and tab,
    // so matching longText shows that fullText reads the payload.
    const ClipboardRecord plain = record(ClipboardKind::text, ClipboardCapture::clean(longText), 1, false, longText.toUtf8());
    const ClipboardRecord rich =
        record(ClipboardKind::richText, u"Hello"_s, 2, false, QByteArray(R"({\rtf1\ansi Hello\par caf\'e9})"));
    // Payloads that cannot be read as their kind (not RTF, or invalid UTF-8) fall back to the
    // preview, as do images and the record with the missing file.
    const ClipboardRecord brokenRich = record(ClipboardKind::richText, u"broken"_s, 3, false, QByteArray("not rtf"));
    const ClipboardRecord badUtf8 = record(ClipboardKind::text, u"bad bytes"_s, 4, false, QByteArray("\xff\xfe"));
    const ClipboardRecord image = record(ClipboardKind::image, u"Copied image"_s, 5, false, redPngOf(2, 2));
    ClipboardRecord missing = record(ClipboardKind::text, u"missing file"_s, 6);
    // Names a payload file for this record; fullText is expected to fall back to the preview, so
    // no readable content stands behind the name.
    missing.dataFile = uuidText(missing.id) + ".txt";

    auto model = start();
    EXPECT_EQ(model->fullText(plain), longText);
    EXPECT_EQ(model->fullText(rich), u"Hello\ncafé"_s);
    EXPECT_EQ(model->fullText(brokenRich), u"broken"_s);
    EXPECT_EQ(model->fullText(badUtf8), u"bad bytes"_s);
    EXPECT_EQ(model->fullText(image), u"Copied image"_s);
    EXPECT_EQ(model->fullText(missing), u"missing file"_s);
}

TEST_F(ClipboardModelTest, SaveEditedText)
{
    auto model = start();
    // An empty string adds no item and leaves the start-up status in place.
    model->saveEditedText(QString());
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(model->message(), u"Clipboard monitoring is off"_s);

    // Whitespace alone is still saved: cleaning folds it to an empty preview, while the full text
    // keeps all three spaces, and the status reports 1 of the default 50.
    model->saveEditedText(u"   "_s);
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].preview, QString());
    EXPECT_EQ(model->fullText(model->items()[0]), u"   "_s);
    EXPECT_EQ(model->message(), u"Saved text \u2022 1 of 50 items"_s);
}

TEST_F(ClipboardModelTest, CleanFoldsWhiteSpaceAndCutsAt500Characters)
{
    EXPECT_EQ(ClipboardCapture::clean(u"  a \n\t b  "_s), u"a b"_s);
    // The no-break space and the em space fold like ordinary spaces.
    EXPECT_EQ(ClipboardCapture::clean(u"x\u00A0\u2003y"_s), u"x y"_s);
    EXPECT_EQ(ClipboardCapture::clean(QString(600, u'z')), QString(500, u'z'));
    // A flag is two code points but one character: 500 of them are kept whole.
    const QString flag = QString::fromUcs4(U"\U0001F1E9\U0001F1EA");
    // Counting code points would cut 600 two-code-point flags at 250 flags; expecting 500 whole
    // flags shows that the cut counts visible characters.
    EXPECT_EQ(ClipboardCapture::clean(flag.repeated(600)), flag.repeated(500));
}

TEST_F(ClipboardModelTest, SearchMatchesPreviewOrKindTitle)
{
    const ClipboardRecord plain = record(ClipboardKind::text, u"Grocery list"_s, 1);
    const ClipboardRecord rich = record(ClipboardKind::richText, u"Quarterly report"_s, 2);
    const ClipboardRecord image = record(ClipboardKind::image, u"Copied image \u2022 10 \u00D7 10"_s, 3);
    const ClipboardRecord accented = record(ClipboardKind::text, u"Café menu"_s, 4);
    const ClipboardRecord nospace = record(ClipboardKind::text, u"single"_s, 5);
    writeIndex({plain, rich, image, accented, nospace});
    auto model = start();

    struct Row {
        QString search;
        std::vector<QString> expected;
    };
    const std::vector<QString> all = previews(model->items());
    // Matching ignores case, including accented letters (CAFÉ finds Café), but not accents (cafe
    // finds nothing); "text" matches the kind title of plain and rich text, and a single space
    // matches every preview holding one, so "single" drops out.
    for (const Row& row : {
             Row{QString(), all},
             Row{u"grocery"_s, {u"Grocery list"_s}},
             Row{u"text"_s, {u"Grocery list"_s, u"Quarterly report"_s, u"Café menu"_s, u"single"_s}},
             Row{u"IMAGE"_s, {u"Copied image \u2022 10 \u00D7 10"_s}},
             Row{u"café"_s, {u"Café menu"_s}},
             Row{u"CAFÉ"_s, {u"Café menu"_s}},
             Row{u"cafe"_s, {}},
             Row{u" "_s, {u"Grocery list"_s, u"Quarterly report"_s, u"Copied image \u2022 10 \u00D7 10"_s,
                          u"Café menu"_s}},
             Row{u"rich"_s, {u"Quarterly report"_s}},
             Row{u"nothing like this"_s, {}},
         }) {
        SCOPED_TRACE(row.search.toStdString());
        // A fresh spy in each row shows that each new search text emits searchChanged exactly
        // once.
        QSignalSpy changed(model.get(), &ClipboardModel::searchChanged);
        model->setSearch(row.search);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(previews(model->filteredItems()), row.expected);
    }
}

TEST_F(ClipboardModelTest, StorageUsageCountsSealedFilesByKind)
{
    {
        auto empty = start();
        // A model with no history reports zero usage in every field.
        EXPECT_EQ(empty->storageUsage(), ClipboardStorageUsage{});
    }
    const ClipboardRecord a = record(ClipboardKind::text, u"a"_s, 1, false, QByteArray(10, 'a'));
    const ClipboardRecord b = record(ClipboardKind::richText, u"b"_s, 2, true, QByteArray(20, 'b'));
    const ClipboardRecord c = record(ClipboardKind::image, u"c"_s, 3, false, QByteArray(30, 'c'));
    ClipboardRecord gone = record(ClipboardKind::image, u"gone"_s, 4);
    gone.dataFile = u"MISSING.png"_s;
    writeIndex({a, b, c, gone});
    text(u"orphan"_s, 1); // a payload no record names

    auto model = start();
    const ClipboardStorageUsage usage = model->storageUsage();
    // Each sealed payload counts as its content plus a fixed 54 bytes, so 10 bytes of text give
    // 64; the pinned b counts as well, while the record with the missing file and the orphan file
    // add nothing.
    EXPECT_EQ(usage.textBytes, 10 + 54);
    EXPECT_EQ(usage.richTextBytes, 20 + 54);
    EXPECT_EQ(usage.imageBytes, 30 + 54);
    // The index counts at its actual size on disk.
    EXPECT_EQ(usage.indexBytes, QFileInfo(path("history.json")).size());
}

TEST_F(ClipboardModelTest, CopyBackWritesTheFullContentAndIsNotCapturedAgain)
{
    const QString longText = QString(u"line of text "_s).repeated(60) + u"\n\nlast"_s;
    const QByteArray rtf = R"({\rtf1\ansi{\fonttbl\f0 Helvetica;}\f0 Rich\par text})";
    const QByteArray png = redPngOf(3, 2);
    const ClipboardRecord plain = record(ClipboardKind::text, ClipboardCapture::clean(longText), 30, false, longText.toUtf8());
    const ClipboardRecord rich = record(ClipboardKind::richText, u"Rich text"_s, 20, false, rtf);
    const ClipboardRecord image = record(ClipboardKind::image, u"Copied image \u2022 3 \u00D7 2"_s, 10, false, png);
    writeIndex({image, rich, plain});
    auto model = start();
    Pasteboard& pasteboard = Pasteboard::general();
    QClipboard* clipboard = QGuiApplication::clipboard();

    struct Row {
        ClipboardRecord record;
        std::function<void(const QMimeData*)> check;
    };
    // Each row checks what the clipboard receives for one kind: the full long text rather than the
    // preview, RTF under both MIME types with derived plain text, and the exact PNG bytes.
    const Row rows[] = {
        {plain, [&](const QMimeData* data) { EXPECT_EQ(data->text(), longText); }},
        {rich,
         [&](const QMimeData* data) {
             EXPECT_EQ(data->data(u"text/rtf"_s), rtf);
             EXPECT_EQ(data->data(u"application/rtf"_s), rtf);
             // The plain text offered with rich text is derived from the RTF, with the paragraph
             // mark as a newline.
             EXPECT_EQ(data->text(), u"Rich\ntext"_s);
         }},
        {image,
         [&](const QMimeData* data) {
             EXPECT_EQ(data->data(u"image/png"_s), png);
             // The other image formats follow once the picture is decoded off the GUI thread
             // (whether they are there yet right after the write depends on the worker's pace).
             ASSERT_TRUE(testing::waitUntil([&] { return data->hasImage(); }, 10'000));
             EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(3, 2));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record.preview.text().toStdString());
        // Moving the clock before each copy-back lets the checks below see that the item jumps to
        // the top with the new time as its creation time.
        now_ = now_.addingSeconds(60);
        model->restore(row.record, true);
        row.check(clipboard->mimeData());
        EXPECT_EQ(model->message(), u"Copied back to clipboard"_s);
        EXPECT_EQ(model->items().front().id, row.record.id);
        EXPECT_EQ(model->items().front().createdAt, now_);
        EXPECT_EQ(readIndex(), model->items());

        // Let every clipboard notification arrive: the next capture tick's change
        // test then finds nothing new.
        QCoreApplication::processEvents();
        EXPECT_EQ(model->capture().lastChange(), pasteboard.changeCount());
    }

    // A copy made elsewhere afterwards is a new change.
    clipboard->setText(u"someone else"_s);
    QCoreApplication::processEvents();
    EXPECT_NE(model->capture().lastChange(), pasteboard.changeCount());
}

TEST_F(ClipboardModelTest, CopyBackOfUnreadableContentChangesNothing)
{
    const ClipboardRecord plain = text(u"plain"_s, 10);
    const ClipboardRecord rich = record(ClipboardKind::richText, u"rich"_s, 20, false, QByteArray("{\\rtf1 x}"));
    const ClipboardRecord image = record(ClipboardKind::image, u"image"_s, 30, false, redPngOf(1, 1));
    // An image record with no payload bytes, for a copy-back that has nothing at all to read.
    ClipboardRecord noPayload = record(ClipboardKind::image, u"image without file"_s, 40);
    writeIndex({plain, rich, image, noPayload});
    auto model = start();
    // Overwrites each payload with the storage header followed by 40 arbitrary bytes: the file
    // starts like a sealed one, but its content cannot be read back.
    for (const auto& victim : {plain, rich, image})
        putFile(path(*victim.dataFile), ClipboardSecureStorage::header() + QByteArray(40, 'x'));

    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const ClipboardRecord& record : {plain, rich, image, noPayload}) {
        SCOPED_TRACE(record.preview.text().toStdString());
        // A known clipboard value before each attempt; a failed copy-back must leave it in place.
        clipboard->setText(u"untouched"_s);
        QCoreApplication::processEvents();
        const auto itemsBefore = model->items();
        const auto indexBefore = diskState();
        // The baseline is taken after processEvents, so it already includes the clipboard write
        // just made, and any later difference comes from restore.
        const qint64 lastChange = model->capture().lastChange();

        model->restore(record, true);
        EXPECT_EQ(clipboard->text(), u"untouched"_s);
        EXPECT_EQ(model->items(), itemsBefore);
        EXPECT_EQ(diskState(), indexBefore);
        EXPECT_EQ(model->capture().lastChange(), lastChange);
        EXPECT_EQ(model->message(),
                  u"Could not copy this item back to the clipboard because its saved content could not be read."_s);
    }
}

// A picture beyond the decoding limit is not copied back: nothing of it is decoded, the
// status says why, and neither the clipboard nor the item moves.
TEST_F(ClipboardModelTest, CopyBackOfAPictureBeyondTheDecodingLimitIsRefused)
{
    // A one-bit black PNG keeps the file small while its pixel size is what the test expects to
    // exceed the decoding limit.
    const QByteArray huge = testing::blackOneBitPng(16384, 8193);
    const ClipboardRecord image = record(ClipboardKind::image, u"Copied image \u2022 16384 \u00D7 8193"_s, 30, false, huge);
    const ClipboardRecord newer = text(u"newer"_s, 10);
    writeIndex({newer, image});
    auto model = start();
    Pasteboard& pasteboard = Pasteboard::general();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"untouched"_s);
    QCoreApplication::processEvents();
    const auto itemsBefore = model->items();
    const auto diskBefore = diskState();
    const qint64 lastChange = model->capture().lastChange();
    const qint64 changeCount = pasteboard.changeCount();

    // restore returns false here, and the checks that follow show that nothing was touched: no
    // decode started, the same pasteboard change count, clipboard text, items, disk and capture
    // state.
    EXPECT_FALSE(model->restore(image, true));
    EXPECT_EQ(model->message(), u"This image is too large to copy back to the clipboard."_s);
    EXPECT_FALSE(pasteboard.isDecodingImage());
    EXPECT_EQ(pasteboard.changeCount(), changeCount);
    EXPECT_EQ(clipboard->text(), u"untouched"_s);
    EXPECT_EQ(model->items(), itemsBefore);
    EXPECT_EQ(diskState(), diskBefore);
    EXPECT_EQ(model->capture().lastChange(), lastChange);
}

// Callers often hand an operation the very element of items() it is about to reorder
// or erase; the operation must still act on the record it was given.
TEST_F(ClipboardModelTest, OperationsGivenAnElementOfItemsActOnThatRecord)
{
    using Operation = std::function<void(ClipboardModel&, const ClipboardRecord&)>;
    const Operation togglePin = [](ClipboardModel& model, const ClipboardRecord& record) { model.togglePin(record); };
    const Operation remove = [](ClipboardModel& model, const ClipboardRecord& record) { model.remove(record); };
    const Operation restore = [](ClipboardModel& model, const ClipboardRecord& record) { model.restore(record, false); };
    struct Row {
        const char* name;
        Operation operation;
        bool oldestPinned;
        size_t position;
        QString order;       // previews afterwards, top first
        QString pinned;      // previews of the pinned items
        QString tombstoned;  // previews of the deleted identifiers
        QString files;       // previews whose payload files remain
        QString message;
        QString clipboard;
    };
    const QString pinned = u"Pinned item saved at the top"_s;
    const QString removed = u"Clipboard item removed"_s;
    const QString copied = u"Copied back to clipboard"_s;
    // The ages a=10 to d=40 s order the list top to bottom as abcd; with oldestPinned, d starts on
    // top as dabc, so unpinning position 0 gives abcd, and copying back position 2 lifts c to give
    // cabd and puts c on the clipboard.
    const Row rows[] = {
        {"pin the top one", togglePin, false, 0, u"abcd"_s, u"a"_s, {}, u"abcd"_s, pinned, u"before"_s},
        {"pin the last one", togglePin, false, 3, u"dabc"_s, u"d"_s, {}, u"abcd"_s, pinned, u"before"_s},
        {"unpin the top one", togglePin, true, 0, u"abcd"_s, {}, {}, u"abcd"_s, u"Item unpinned"_s, u"before"_s},
        {"remove the top one", remove, false, 0, u"bcd"_s, {}, u"a"_s, u"bcd"_s, removed, u"before"_s},
        {"remove a middle one", remove, false, 1, u"acd"_s, {}, u"b"_s, u"acd"_s, removed, u"before"_s},
        {"remove the last one", remove, false, 3, u"abc"_s, {}, u"d"_s, u"abc"_s, removed, u"before"_s},
        {"copy back the last one", restore, false, 3, u"dabc"_s, {}, {}, u"abcd"_s, copied, u"d"_s},
        {"copy back a middle one", restore, false, 2, u"cabd"_s, {}, {}, u"abcd"_s, copied, u"c"_s},
    };

    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        renewHome();
        clipboard->setText(u"before"_s);
        QCoreApplication::processEvents();
        const std::vector<ClipboardRecord> written = {text(u"a"_s, 10), text(u"b"_s, 20), text(u"c"_s, 30),
                                                      text(u"d"_s, 40, row.oldestPinned)};
        writeIndex(written);
        auto model = start();

        // The argument is a reference into items() itself; for "remove a middle one", erasing b
        // shifts c into that slot, so a result where only b is tombstoned shows the record was
        // read before the erase.
        row.operation(*model, model->items().at(row.position));
        // Lets pending clipboard notifications arrive before the clipboard text is read.
        QCoreApplication::processEvents();

        QString order, pins, tombstoned, files;
        for (const ClipboardRecord& item : model->items()) {
            order += item.preview;
            if (item.isPinned)
                pins += item.preview;
        }
        const QStringList entries = folderEntries();
        for (const ClipboardRecord& record : written) {
            if (model->deletedRecordIDs().count(record.id))
                tombstoned += record.preview;
            // folderEntries lists the file names in the history folder, and a payload counts as
            // remaining when its dataFile name appears there.
            if (entries.contains(*record.dataFile))
                files += record.preview;
        }
        EXPECT_EQ(order, row.order);
        EXPECT_EQ(pins, row.pinned);
        EXPECT_EQ(tombstoned, row.tombstoned);
        // Counting tombstones as well as matching previews catches an extra identifier that none
        // of the written records carries.
        EXPECT_EQ(model->deletedRecordIDs().size(), static_cast<size_t>(row.tombstoned.size()));
        EXPECT_EQ(files, row.files);
        EXPECT_EQ(model->message(), row.message);
        EXPECT_EQ(clipboard->text(), row.clipboard);
        EXPECT_EQ(readIndex(), model->items());
    }
}

} // namespace
} // namespace kelmar
