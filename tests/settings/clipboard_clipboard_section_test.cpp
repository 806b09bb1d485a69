/*
 * Tests the history-size limit and storage summary in the clipboard settings section.
 * ClipboardItemLimit's parsing and byte formatting are checked directly against tables. The
 * section widget is built over a fresh ClipboardModel and a shared ClipboardCustomLimitState, and
 * driven the way a user would: by choosing picker entries, typing into the custom field and
 * pressing Apply. Each action is then checked against the stored maximumItems setting and against
 * what the rows show. The storage rows are filled asynchronously, so those tests poll until a
 * measurement lands before comparing text.
 */
#include "platform/settings_registry.h"
#include "settings/clipboard_clipboard_section.h"
#include "support/qstring_printer.h"

#include "history/clipboard_model.h"
#include "widgets/clipboard_item_limit.h"
#include "widgets/clipboard_kind_view.h"
#include "settings/clipboard_settings_view.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

// Accepted inputs are ASCII digits with at most a leading '+', within 50 to 5000 inclusive. Any
// surrounding space, a minus sign, a comma, non-ASCII digits or an out-of-range value gives
// nullopt. The 26-character "0…060" row parses to 60, so leading zeros must not count as overflow,
// while the 23-digit rows must be refused rather than wrapped into range.
TEST(ItemLimit, CustomLimitsAcceptOnlyWholeNumbersFrom50To5000)
{
    const std::vector<std::pair<QString, std::optional<int>>> table{
        {QStringLiteral("50"), 50},       {QStringLiteral("5000"), 5000},   {QStringLiteral("+60"), 60},
        {QStringLiteral("750"), 750},     {QStringLiteral("0060"), 60},     {QStringLiteral("49"), std::nullopt},
        {QStringLiteral("5001"), std::nullopt}, {QStringLiteral("abc"), std::nullopt}, {QString(), std::nullopt},
        {QStringLiteral(" 60"), std::nullopt},  {QStringLiteral("60 "), std::nullopt}, {QStringLiteral("-60"), std::nullopt},
        {QStringLiteral("+"), std::nullopt},    {QStringLiteral("1,000"), std::nullopt},
        {QStringLiteral("99999999999999999999999"), std::nullopt}, {QStringLiteral("٦٠"), std::nullopt},
        {QStringLiteral("-99999999999999999999999"), std::nullopt}, {QStringLiteral("00000000000000000000000060"), 60},
    };
    for (const auto& [text, expected] : table)
        EXPECT_EQ(ClipboardItemLimit::parseCustom(text), expected) << text.toStdString();
}

// Sizes switch unit at each factor of 1000 and show one decimal once past bytes. 1536 is 1.536 KB
// and prints "1.5 KB". 999999 is 999.999 KB, which rounds to "1000.0 KB" rather than moving up to
// MB. 10^15 still prints in TB, and a negative count stays in bytes.
TEST(ItemLimit, BytesAreWrittenInStepsOf1000)
{
    const std::vector<std::pair<qint64, QString>> table{
        {0, QStringLiteral("0 bytes")},
        {999, QStringLiteral("999 bytes")},
        {1000, QStringLiteral("1.0 KB")},
        {1536, QStringLiteral("1.5 KB")},
        {999999, QStringLiteral("1000.0 KB")},
        {1000000, QStringLiteral("1.0 MB")},
        {2500000000, QStringLiteral("2.5 GB")},
        {1000000000000000, QStringLiteral("1000.0 TB")},
        {-5, QStringLiteral("-5 bytes")},
    };
    for (const auto& [bytes, expected] : table)
        EXPECT_EQ(ClipboardItemLimit::formattedBytes(bytes), expected) << bytes;
}

// Each test gets its own model and limit state; show() builds a new section over both.
class ClipboardSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<ClipboardModel>();
        // Failing here stops the test before any section is built over a model whose storage did
        // not open.
        ASSERT_TRUE(model->storageIsReady());
    }

    // The section is shown because Qt's isVisible() is false for any widget never shown, which
    // would break the visibility checks on the custom row and error label.
    std::unique_ptr<ClipboardClipboardSection> show()
    {
        auto section = std::make_unique<ClipboardClipboardSection>(*model, state);
        section->show();
        return section;
    }

    // setCurrentIndex alone does not emit activated, which Qt reserves for user choices, so it is
    // emitted by hand to run the section's handler. Tag 0 is the "Custom…" entry in these tests;
    // an absent tag gives index -1.
    static void choose(QComboBox* picker, int tag)
    {
        const int index = picker->findData(tag);
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }

    std::unique_ptr<ClipboardModel> model;
    // Handed to each section built by show(), so the section's custom-limit input state lives in
    // the fixture.
    ClipboardCustomLimitState state;
};

TEST_F(ClipboardSectionTest, CustomLimitAppliesValidNumbersAndRefusesOthersWithTheMessage)
{
    // 300 is written before the section is built so the picker opens on that preset and the custom
    // row starts hidden.
    Settings::write(UserDefaults::standard(), Settings::maximumItems, 300);
    auto section = show();
    EXPECT_EQ(section->limitPicker()->currentData().toInt(), 300);
    EXPECT_FALSE(section->customRow()->isVisible());

    // "Custom…" opens the row on the current limit without changing it.
    choose(section->limitPicker(), 0);
    EXPECT_TRUE(section->customRow()->isVisible());
    EXPECT_EQ(section->customField()->text(), QStringLiteral("300"));
    EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), 300);

    // Each refused text must show the same message and leave the stored limit at 300, including
    // the empty string and the text with a leading space.
    for (const QString& refused : {QStringLiteral("49"), QStringLiteral("5001"), QStringLiteral("abc"), QString(),
                                   QStringLiteral(" 60")}) {
        section->customField()->setText(refused);
        section->applyButton()->click();
        EXPECT_TRUE(section->errorLabel()->isVisible()) << refused.toStdString();
        EXPECT_EQ(section->errorLabel()->text(), QStringLiteral("Enter a whole number from 50 to 5000."));
        EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), 300);
    }
    // Both bounds and a '+'-prefixed value are stored as given. The row stays open after each
    // Apply so further values can be tried.
    for (const auto& [accepted, limit] : {std::pair{QStringLiteral("50"), 50}, std::pair{QStringLiteral("5000"), 5000},
                                          std::pair{QStringLiteral("+60"), 60}}) {
        section->customField()->setText(accepted);
        section->applyButton()->click();
        EXPECT_FALSE(section->errorLabel()->isVisible()) << accepted.toStdString();
        EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), limit);
        EXPECT_TRUE(section->customRow()->isVisible());
    }

    // A preset after an error hides the error and the row.
    section->customField()->setText(QStringLiteral("abc"));
    // This Apply is refused, leaving the error showing before the preset is chosen.
    section->applyButton()->click();
    choose(section->limitPicker(), 500);
    EXPECT_FALSE(section->errorLabel()->isVisible());
    EXPECT_FALSE(section->customRow()->isVisible());
    EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::maximumItems), 500);
}

TEST_F(ClipboardSectionTest, AStoredLimitThatIsNoPresetOpensTheCustomField)
{
    // 750 is not a preset, so the section must open in custom mode with the field filled and the
    // picker on tag 0.
    Settings::write(UserDefaults::standard(), Settings::maximumItems, 750);
    auto sheetView = std::make_unique<ClipboardSettingsView>(*model, QStringLiteral("Clipboard"), nullptr);
    sheetView->show();
    // qobject_cast gives null if the view's content is not this section, and the ASSERT then stops
    // the test.
    auto* section = qobject_cast<ClipboardClipboardSection*>(sheetView->content());
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->customRow()->isVisible());
    EXPECT_EQ(section->customField()->text(), QStringLiteral("750"));
    EXPECT_EQ(section->limitPicker()->currentData().toInt(), 0);
}

TEST_F(ClipboardSectionTest, StorageRowsCountItemsAndMeasureFilesOffTheGuiThread)
{
    auto section = show();
    // The sizes are measured off the GUI thread; until storageMeasured() is true the value labels
    // hold no result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->storageMeasured(); }));
    // With an empty history the total row (0) must equal the index size alone, and the text row
    // (1) must read zero.
    const qint64 indexOnly = model->storageUsage().indexBytes;
    EXPECT_EQ(section->storageValues()[0]->text(), ClipboardItemLimit::formattedBytes(indexOnly));
    EXPECT_EQ(section->storageValues()[1]->text(), QStringLiteral("0 bytes"));
    EXPECT_EQ(section->storageLabels()[1]->text(), QStringLiteral("Text (0 items)"));

    model->add(ClipboardKind::text, QStringLiteral("one"), QByteArray("one"), QStringLiteral("txt"));
    model->add(ClipboardKind::text, QStringLiteral("two"), QByteArray("two"), QStringLiteral("txt"));
    // Item counts in the labels update as soon as items are added, whereas byte values arrive only
    // after a new measurement, hence the wait below.
    EXPECT_EQ(section->storageLabels()[1]->text(), QStringLiteral("Text (2 items)"));
    const ClipboardStorageUsage usage = model->storageUsage();
    ASSERT_GT(usage.textBytes, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return section->storageValues()[1]->text() == ClipboardItemLimit::formattedBytes(usage.textBytes);
    }));
    // After the wait the total is the text files plus the index; no other kind holds items yet.
    EXPECT_EQ(section->storageValues()[0]->text(), ClipboardItemLimit::formattedBytes(usage.textBytes + usage.indexBytes));

    // One item of a kind is counted in the singular.
    model->add(ClipboardKind::richText, QStringLiteral("bold"), QByteArray("{\\rtf1 bold}"), QStringLiteral("rtf"));
    model->add(ClipboardKind::image, QStringLiteral("picture"), QByteArray("not a real image"), QStringLiteral("png"));
    EXPECT_EQ(section->storageLabels()[2]->text(), QStringLiteral("Rich text (1 item)"));
    EXPECT_EQ(section->storageLabels()[3]->text(), QStringLiteral("Images (1 item)"));
}

// The rows follow the kinds: the total, one row for each kind that has one (in the kinds'
// order, each with its own files' size), and the index last.
TEST_F(ClipboardSectionTest, StorageRowsComeFromTheKinds)
{
    // The expected row layout is derived from kindView(), so a kind with an empty storageRowTitle
    // gets no row of its own.
    auto section = show();
    std::vector<ClipboardKind> counted;
    for (const ClipboardKind kind : allClipboardKinds)
        if (!kindView(kind).storageRowTitle.isEmpty())
            counted.push_back(kind);
    EXPECT_EQ(counted, (std::vector<ClipboardKind>{ClipboardKind::text, ClipboardKind::richText, ClipboardKind::image}))
        << "a kind this version cannot read counts in the total only";
    // Three counted kinds plus the total and index rows give five rows.
    const qsizetype rows = static_cast<qsizetype>(counted.size()) + 2;
    ASSERT_EQ(section->storageLabels().size(), rows);
    ASSERT_EQ(section->storageValues().size(), rows);
    EXPECT_EQ(section->storageLabels().constFirst()->text(), QStringLiteral("Total used"));
    EXPECT_EQ(section->storageLabels().constLast()->text(), QStringLiteral("History index"));

    model->add(ClipboardKind::richText, QStringLiteral("bold"), QByteArray("{\\rtf1 bold}"), QStringLiteral("rtf"));
    model->add(ClipboardKind::image, QStringLiteral("picture"), QByteArray("not a real image"), QStringLiteral("png"));
    model->add(ClipboardKind::image, QStringLiteral("another"), QByteArray("not a real image either"), QStringLiteral("png"));
    const ClipboardStorageUsage usage = model->storageUsage();
    // The wait covers both the index (last) row and the image row (3), so the comparisons below
    // read finished values.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return section->storageValues().constLast()->text() == ClipboardItemLimit::formattedBytes(usage.indexBytes) &&
               section->storageValues()[3]->text() == ClipboardItemLimit::formattedBytes(usage.imageBytes);
    }));
    const std::vector<std::pair<QString, qint64>> expected{
        {QStringLiteral("Text (0 items)"), usage.textBytes},
        {QStringLiteral("Rich text (1 item)"), usage.richTextBytes},
        {QStringLiteral("Images (2 items)"), usage.imageBytes},
    };
    // Kind rows start at 1, just after the total row.
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(section->storageLabels()[qsizetype(row) + 1]->text(), expected[row].first);
        EXPECT_EQ(section->storageValues()[qsizetype(row) + 1]->text(),
                  ClipboardItemLimit::formattedBytes(expected[row].second));
    }
}

} // namespace
} // namespace kelmar
