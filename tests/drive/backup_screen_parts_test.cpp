/*
 * Tests the backup screen's building blocks under the views. These are the rules in
 * ClipboardBackupScreenRules for counts, titles, sizes and search, the records model and the
 * backup list model, the thumbnail cache, and the photo preview. The models run under
 * QAbstractItemModelTester in fatal mode, so a model that breaks the item-model contract stops the
 * test. The picture tests wait with testing::waitUntil because thumbnails and previews are decoded
 * on another thread and appear later.
 */
#include "drive-views/clipboard_backup_card_painter.h"
#include "drive-views/clipboard_backup_photo_preview.h"
#include "drive-views/clipboard_backup_record_preview.h"
#include "drive-views/clipboard_backup_records_model.h"
#include "drive-views/clipboard_backup_screen_rules.h"
#include "drive-views/clipboard_backup_thumbnails.h"
#include "drive-views/clipboard_drive_backup_list_model.h"
#include "translations/clipboard_language.h"
#include "platform/user_defaults.h"

#include "platform/image_decode_limit.h"
#include "support/black_png.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

namespace Rules = ClipboardBackupScreenRules;
using namespace Qt::Literals::StringLiterals;

// Every record gets the same fixed creation time and uses the preview's UTF-8 as its payload.
CloudClipboardRecord record(const QString& preview, std::optional<QString> source = std::nullopt,
                            ClipboardKind kind = ClipboardKind::text)
{
    CloudClipboardRecord made;
    made.id = QUuid::createUuid();
    made.kind = kind;
    made.preview = preview;
    made.createdAt = Timestamp{700000000};
    made.sourceApp = std::move(source);
    made.payload = preview.toUtf8();
    return made;
}

// Accepted are plain digits with an optional leading plus, from 1 to 5000. Spaces, minus signs,
// decimals, empty text and numbers too large are refused.
TEST(BackupScreenRules, CustomCountsAcceptWholeNumbersFromOneTo5000Only)
{
    const struct {
        QString text;
        std::optional<int> count;
    } cases[] = {
        {u"5000"_s, 5000}, {u"+7"_s, 7}, {u"007"_s, 7}, {u"1"_s, 1},           {u"0"_s, std::nullopt},
        {u"5001"_s, std::nullopt}, {u"-3"_s, std::nullopt}, {u"7.5"_s, std::nullopt}, {u" 7"_s, std::nullopt},
        {u""_s, std::nullopt}, {u"abc"_s, std::nullopt}, {u"+"_s, std::nullopt}, {u"99999999999999999999"_s, std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(Rules::customCount(each.text), each.count) << each.text.toStdString();
        // Any refused text falls back to a limit of 250.
        EXPECT_EQ(Rules::limitForCustomChoice(each.text), each.count.value_or(250)) << each.text.toStdString();
    }
}

TEST(BackupScreenRules, ThePickerShowsPresetsAndCustomForEverythingElse)
{
    // Each preset selects itself. 250 and 0 are not presets, so they show as the custom choice.
    for (int preset : Rules::limits)
        EXPECT_EQ(Rules::pickerSelection(preset), preset);
    EXPECT_EQ(Rules::pickerSelection(250), Rules::customTag);
    EXPECT_EQ(Rules::pickerSelection(0), Rules::customTag);
}

TEST(BackupScreenRules, TheNextBackupCountIsTheSmallerOfLimitAndEligibleOverEligible)
{
    // The first number is min(limit, eligible): 500 against 350 shows 350.
    EXPECT_EQ(Rules::nextBackupCount(200, 350), u"200 / 350"_s);
    EXPECT_EQ(Rules::nextBackupCount(500, 350), u"350 / 350"_s);
    EXPECT_EQ(Rules::nextBackupCount(200, 0), u"0 / 0"_s);
    // 4999 is shown without a group separator.
    EXPECT_EQ(Rules::nextBackupCount(5000, 4999), u"4999 / 4999"_s) << "no digit grouping";
}

TEST(BackupScreenRules, TitlesFollowTheMainArchiveAndSnapshotNames)
{
    // The main archive name maps to a fixed title and a snapshot name to what follows its prefix.
    // Any other .json name maps to its stem, and a name without .json stays as it is.
    EXPECT_EQ(Rules::backupTitle(u"Kelmar Clipboard History Backup.json"_s), u"Current synced history"_s);
    EXPECT_EQ(Rules::backupTitle(u"Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1a2b3c4d.json"_s),
              u"2025-03-01T10:00:00Z 1a2b3c4d"_s);
    EXPECT_EQ(Rules::backupTitle(u"Old export.json"_s), u"Old export"_s);
    EXPECT_EQ(Rules::backupTitle(u"notes"_s), u"notes"_s);
}

TEST(BackupScreenRules, SizesAreWholeNumbersAndAnythingElseCountsAsZero)
{
    // Only whole numbers with an optional plus count; a unit or empty text gives 0.
    EXPECT_EQ(Rules::sizeBytes(u"1234"_s), 1234);
    EXPECT_EQ(Rules::sizeBytes(u"+12"_s), 12);
    EXPECT_EQ(Rules::sizeBytes(std::nullopt), 0);
    EXPECT_EQ(Rules::sizeBytes(u"12 kB"_s), 0);
    EXPECT_EQ(Rules::sizeBytes(u""_s), 0);
    const QList<ClipboardDriveBackup> backups{{u"a"_s, u"x.json"_s, std::nullopt, u"1000"_s},
                                              {u"b"_s, u"y.json"_s, std::nullopt, std::nullopt}};
    // 500 plus the one backup with a readable size of 1000 gives 1500; the backup without a size
    // adds nothing.
    EXPECT_EQ(Rules::kelmarBackupFileBytes(500, backups), 1500);
    // With nothing backed up, the total formats the same as zero bytes.
    EXPECT_EQ(Rules::byteCount(0), Rules::byteCount(Rules::kelmarBackupFileBytes(0, {})));
}

TEST(BackupScreenRules, SearchMatchesPreviewOrSourceApplicationIgnoringCase)
{
    const auto fromEditor = record(u"meeting notes"_s, u"Text Editor"_s);
    const auto noSource = record(u"Groceries"_s);
    EXPECT_TRUE(Rules::matchesSearch(fromEditor, u""_s));
    // EDITOR matches only through the source application, with case ignored; a record without a
    // source can match only on its preview.
    EXPECT_TRUE(Rules::matchesSearch(fromEditor, u"EDITOR"_s)) << "only the source application matches";
    EXPECT_TRUE(Rules::matchesSearch(noSource, u"groc"_s));
    EXPECT_TRUE(Rules::matchesSearch(fromEditor, u"NOTES"_s));
    EXPECT_FALSE(Rules::matchesSearch(noSource, u"editor"_s));
}

TEST(BackupRecordsModel, FiltersKeepTheTotalAndExpandOneRecordAtATime)
{
    ClipboardBackupRecordsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto a = record(u"Alpha"_s, u"Browser"_s);
    const auto b = record(u"beta"_s);
    const auto c = record(u""_s, u"Terminal"_s, ClipboardKind::image);
    model.setRecords({a, b, c});
    EXPECT_EQ(model.rowCount(), 3);
    // An image with an empty preview shows its kind name and is read out as a photo.
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), u"Image"_s) << "an empty preview shows the kind";
    EXPECT_EQ(model.data(model.index(2), Qt::AccessibleTextRole).toString(), u"Backed-up photo"_s);
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), u"Alpha"_s);
    // A record without a source ends its detail with a fallback source text.
    EXPECT_TRUE(model.data(model.index(1), ClipboardBackupRecordsModel::DetailRole).toString().endsWith(u"Unknown source"_s));

    model.setSearch(u"TERMINAL"_s);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.recordAt(0).id, c.id);
    // Search filters the visible rows, but records() keeps all three.
    EXPECT_EQ(model.records().size(), 3u) << "the whole backup stays for the count and Restore All";
    model.setSearch(u""_s);

    QSignalSpy changed(&model, &ClipboardBackupRecordsModel::expandedRecordChanged);
    model.toggleExpanded(a.id);
    EXPECT_TRUE(model.data(model.index(0), ClipboardBackupRecordsModel::ExpandedRole).toBool());
    model.toggleExpanded(b.id);
    EXPECT_FALSE(model.data(model.index(0), ClipboardBackupRecordsModel::ExpandedRole).toBool()) << "the first collapses";
    EXPECT_TRUE(model.data(model.index(1), ClipboardBackupRecordsModel::ExpandedRole).toBool());
    model.toggleExpanded(b.id);
    EXPECT_FALSE(model.expandedRecord().has_value());
    // Only one record is expanded at a time: expanding b collapses a, and toggling b again leaves
    // none. Each of the three toggles emits the signal once.
    EXPECT_EQ(changed.count(), 3);

    // An expanded id that a new backup lacks expands nothing.
    model.setExpandedRecord(a.id);
    model.setRecords({b});
    // After setRecords without a, expandedRow is -1 even though a was expanded.
    EXPECT_EQ(model.expandedRow(), -1);
}

TEST(BackupListModel, RowsCarryTheTitleAndTheUpdatedCaption)
{
    ClipboardDriveBackupListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setBackups({{u"m"_s, u"Kelmar Clipboard History Backup.json"_s, u"2025-03-01T10:00:00Z"_s, u"2048"_s},
                      {u"s"_s, u"Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1a2b3c4d.json"_s, std::nullopt,
                       std::nullopt}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0)).toString(), u"Current synced history"_s);
    EXPECT_EQ(model.data(model.index(0), ClipboardDriveBackupListModel::DetailRole).toString(),
              u"Updated: 2025-03-01T10:00:00Z · 2.0 KB"_s);
    EXPECT_EQ(model.data(model.index(1), ClipboardDriveBackupListModel::DetailRole).toString(),
              u"Updated: Unknown · 0 bytes"_s);
    // Right to left the time is isolated left to right, so its parts keep their order.
    const QString language = ClipboardLanguage::storedCode();
    UserDefaults::standard().setString(QString::fromLatin1(Settings::language.name), u"ar"_s);
    const QString arabic = model.data(model.index(0), ClipboardDriveBackupListModel::DetailRole).toString();
    UserDefaults::standard().setString(QString::fromLatin1(Settings::language.name), language);
    // U+2066 and U+2069 are the Unicode left-to-right isolate and pop directional isolate marks.
    EXPECT_TRUE(arabic.contains(QChar(0x2066) + u"2025-03-01T10:00:00Z"_s + QChar(0x2069))) << arabic.toStdString();
    model.setBackups({});
    EXPECT_EQ(model.rowCount(), 0);
}

// Writes a solid red PNG of the given size into memory.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(BackupThumbnails, PhotosAreBoundedKeyedByLengthAndKeptWithinTheLimits)
{
    ClipboardBackupThumbnails thumbnails;
    auto photo = record(u""_s, std::nullopt, ClipboardKind::image);
    photo.payload = png(600, 300);
    // The first call starts a background decode and returns nothing; the thumbnail appears once
    // that decode finishes.
    EXPECT_FALSE(thumbnails.thumbnail(photo)) << "decoded in the background first";
    ASSERT_TRUE(testing::waitUntil([&] { return thumbnails.thumbnail(photo).has_value(); }, 5000));
    // The 600x300 picture is scaled down to 144x72, keeping its 2:1 shape.
    EXPECT_EQ(thumbnails.thumbnail(photo)->size(), QSize(144, 72));

    auto other = photo;
    other.payload = png(40, 80);
    // The key changes when only the payload changes, so new bytes under the same id get their own
    // thumbnail.
    EXPECT_NE(ClipboardBackupThumbnails::key(photo), ClipboardBackupThumbnails::key(other));
    ASSERT_TRUE(testing::waitUntil([&] { return thumbnails.thumbnail(other).has_value(); }, 5000));
    EXPECT_EQ(thumbnails.thumbnail(other)->size(), QSize(40, 80)) << "small pictures keep their size";

    auto broken = photo;
    broken.payload = QByteArray("not a picture");
    // decodePreview returns a future, which finishes with an empty result for bytes that are not a
    // picture.
    const auto brokenDecode = thumbnails.decodePreview(*broken.payload, ClipboardBackupThumbnails::maxPixelSize);
    ASSERT_TRUE(testing::waitUntil([&] { return brokenDecode.isFinished(); }, 5000));
    EXPECT_FALSE(brokenDecode.result());

    // After 104 distinct thumbnails, both the count and the cost must stay within their limits.
    for (int i = 0; i < 104; ++i) {
        auto many = photo;
        many.id = QUuid::createUuid();
        many.payload = png(150, 150);
        ASSERT_TRUE(testing::waitUntil([&] { return thumbnails.thumbnail(many).has_value(); }, 5000));
    }
    EXPECT_LE(thumbnails.count(), ClipboardBackupThumbnails::countLimit);
    EXPECT_LE(thumbnails.cost(), ClipboardBackupThumbnails::costLimit);
}

// A backed-up photo's preview is decoded on the pictures' own thread, never on the GUI
// thread: while that thread is held busy, the preview stays empty and the window goes on.
// Once decoded it is no larger than the card shows; a photo beyond the decoding limit is
// refused (its text is shown), though Qt alone would decode it, row by row.
TEST(BackupPhotoPreview, IsDecodedOffTheGuiThreadWithinTheCardAndTheLimit)
{
    ClipboardBackupThumbnails pictures;
    QWidget card;
    card.resize(600, 400);
    const auto photo = [](QByteArray payload) {
        auto made = record(u"Copied image • a photo"_s, std::nullopt, ClipboardKind::image);
        made.payload = std::move(payload);
        return made;
    };
    const auto make = [&](const CloudClipboardRecord& item) {
        auto* preview = qobject_cast<ClipboardBackupPhotoPreview*>(ClipboardBackupRecordPreview::make(item, pictures, &card));
        EXPECT_NE(preview, nullptr);
        return preview;
    };

    // Hold the decoding thread until the preview is made and the GUI thread has run on.
    QSemaphore started, held;
    // Queues a task on the decoding thread that signals started and then blocks on held, so any
    // decode queued after it must wait.
    auto* blocker = new QObject;
    blocker->moveToThread(pictures.decodingThread());
    QMetaObject::invokeMethod(blocker, [&started, &held, blocker] {
        started.release();
        held.acquire();
        // The blocker deletes itself on its own thread once it is released.
        blocker->deleteLater();
    });
    // Blocks until the task is running, so the decoding thread is busy before the preview is made.
    started.acquire();
    ClipboardBackupPhotoPreview* wide = make(photo(png(4000, 1000)));
    ASSERT_NE(wide, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(wide->isDecoding());
    EXPECT_FALSE(wide->decodedSize());
    // While decoding, the preview reserves maximumImageHeight.
    EXPECT_EQ(wide->height(), ClipboardBackupRecordPreview::maximumImageHeight) << "empty at the greatest height meanwhile";
    QSignalSpy shown(wide, &ClipboardBackupPhotoPreview::shown);
    held.release();
    ASSERT_TRUE(testing::waitUntil([&] { return !wide->isDecoding(); }, 10000));
    EXPECT_EQ(shown.count(), 1);
    // The picture is bounded by the card width minus padding on both sides. decodedPixelSize turns
    // that into pixels for the card's ratio, and the 4:1 picture gets a quarter of that as its
    // height.
    const int inside = 600 - 2 * ClipboardBackupCardPainter::padding;
    const int bound = ClipboardBackupPhotoPreview::decodedPixelSize(inside, card.devicePixelRatioF());
    EXPECT_EQ(wide->decodedSize(), QSize(bound, bound / 4)) << "decoded no larger than the card";
    EXPECT_EQ(wide->height(), inside / 4);
    // A decoded photo shows no text view.
    EXPECT_EQ(wide->textView(), nullptr);

    const QByteArray huge = testing::blackPng(12000, 12000);
    // 12000 x 12000 is over the decoding limit, so the preview refuses the photo and shows its
    // text view, taking that view's height.
    ASSERT_GT(qint64(12000) * 12000, ImageDecodeLimit::maximumPixels);
    ClipboardBackupPhotoPreview* refused = make(photo(huge));
    ASSERT_NE(refused, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return !refused->isDecoding(); }, 10000));
    EXPECT_FALSE(refused->decodedSize());
    ASSERT_NE(refused->textView(), nullptr);
    EXPECT_EQ(refused->height(), refused->textView()->height());
}

} // namespace
} // namespace kelmar
