/*
 * Drives the Google backup settings screen through its widgets against a fake Google server and a
 * simulated machine. It covers the limit picker and custom field, and checks that the screen and
 * the engine read the limit the same way. It also covers the next-backup count, opening, searching
 * and restoring a backup, keyboard and accessibility use, delete confirmations, and how two files
 * of one backup show as one row. The fixture starts the machine's engine and takes the history
 * model from activating it. Its destructor then waits until no sync or delta load is in flight and
 * checks that the server logged no problems, so each test ends only after the traffic it started
 * has settled.
 */
#include "drive-views/clipboard_google_backup_settings.h"

#include "drive-views/clipboard_backup_records_model.h"
#include "drive-views/clipboard_backup_records_view.h"
#include "drive-views/clipboard_backup_screen_rules.h"
#include "drive-views/clipboard_drive_backup_list_model.h"
#include "drive-views/clipboard_drive_backup_rows_view.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_switch.h"
#include "drive_test_names.h"
#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/qstring_printer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::awaitTask;
using testing::FakeGoogleServer;
using testing::SimulatedMachine;

// The limit's settings key, written both to the standard defaults the screen reads and to the
// engine's own defaults.
const QString limitKey = Settings::key(Settings::cloudLimit);

// Members initialise in declaration order, and the machine is built from the server, so the server
// must stay declared first.
class GoogleBackupSettings : public ::testing::Test {
protected:
    FakeGoogleServer server;
    SimulatedMachine machine{server, u"screen"_s};
    ClipboardModel* model = nullptr;

    GoogleBackupSettings()
    {
        machine.startEngine();
        // The model pointer is taken from activate only after the engine has started, and every
        // test reads the history through it.
        model = &machine.activate();
    }
    ~GoogleBackupSettings() override
    {
        // No request may be left in flight when the engine goes.
        EXPECT_TRUE(testing::waitUntil(
            [&] { return !machine.engine().activity().isSyncing() && !machine.engine().browser().isLoadingDeltaRecords(); }, 10000));
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join(QLatin1Char('\n')).toStdString();
    }

    void addText(const QString& text, std::optional<QString> = std::nullopt)
    {
        model->add(ClipboardKind::text, text, text.toUtf8(), u"txt"_s);
        // Moving the simulated clock one second per item gives each item its own creation time, so
        // newest-first ordering is well defined.
        machine.now = machine.now.addingSeconds(1);
    }
};

TEST_F(GoogleBackupSettings, TheCustomLimitTable)
{
    ClipboardGoogleBackupSettings screen(*model, machine.engine());
    UserDefaults& defaults = UserDefaults::standard();
    // The custom field is driven from a stored 300.
    defaults.setInteger(limitKey, 300);
    const struct {
        QString text;
        int stored;
        bool error;
    } cases[] = {
        {u"5000"_s, 5000, false}, {u"+7"_s, 7, false},   {u"007"_s, 7, false},    {u"0"_s, 7, true},
        {u"5001"_s, 7, true},     {u"-3"_s, 7, true},    {u"7.5"_s, 7, true},     {u" 7"_s, 7, true},
        {u""_s, 7, true},         {u"250"_s, 250, false},
    };
    for (const auto& each : cases) {
        screen.customLimitField()->setText(each.text);
        QTest::mouseClick(screen.applyCustomLimitButton(), Qt::LeftButton);
        EXPECT_EQ(screen.limit(), each.stored) << each.text.toStdString();
        EXPECT_EQ(screen.limitError().isEmpty(), !each.error) << each.text.toStdString();
        EXPECT_EQ(screen.customLimitField()->text(), each.text) << "the button never rewrites the text";
    }
    // 250 is not a preset, so the picker shows the Custom entry, whose data is -1.
    EXPECT_EQ(screen.limitPicker()->currentData().toInt(), -1) << "250 shows as Custom";

    // A preset writes the limit and the custom text; the error stays until a good apply.
    screen.customLimitField()->setText(u"abc"_s);
    // Applying directly, without the button, gives the same error text as a click.
    screen.applyCustomLimit();
    ASSERT_EQ(screen.limitError(), u"Enter a whole number from 1 to 5000."_s);
    screen.chooseLimit(100);
    EXPECT_EQ(screen.limit(), 100);
    EXPECT_EQ(screen.customLimitField()->text(), u"100"_s);
    EXPECT_FALSE(screen.limitError().isEmpty()) << "choosing a preset keeps the message";
    // With the field holding "100", choosing Custom stores 100 again and the picker moves back
    // onto the 100 preset.
    screen.chooseLimit(-1);
    EXPECT_EQ(screen.limit(), 100) << "Custom right after the preset stores it again";
    EXPECT_EQ(screen.limitPicker()->currentData().toInt(), 100);
    screen.customLimitField()->setText(u"letters"_s);
    // With text that is not a number, Custom is expected to store 250, the value last applied
    // through the custom field, and the picker stays on Custom.
    screen.chooseLimit(-1);
    EXPECT_EQ(screen.limit(), 250);
    EXPECT_EQ(screen.limitPicker()->currentData().toInt(), -1);
}

// The screen shows the limit the engine backs up, whatever the settings file holds.
TEST_F(GoogleBackupSettings, TheScreenAndTheEngineReadTheSameLimit)
{
    ClipboardGoogleBackupSettings screen(*model, machine.engine());
    const struct {
        std::optional<nlohmann::json> stored;
        int limit;
    } cases[] = {
        {std::nullopt, 200},       {nlohmann::json(350), 350}, {nlohmann::json(0), 1},  {nlohmann::json(-20), 1},
        {nlohmann::json(9000), 5000}, {nlohmann::json("300"), 200}, {nlohmann::json(5000), 5000},
    };
    for (const auto& each : cases) {
        const std::string shown = each.stored ? each.stored->dump() : "nothing";
        // Both stores get the same raw JSON, so the screen's reading and the engine policy's
        // reading can be compared. The string "300" is not a number and reads as the default 200.
        UserDefaults::standard().update({{limitKey, each.stored}});
        machine.engineDefaults().update({{limitKey, each.stored}});
        EXPECT_EQ(screen.limit(), each.limit) << shown;
        EXPECT_EQ(machine.engine().environment().uploadPolicy().itemLimit, each.limit) << shown;
    }
}

TEST_F(GoogleBackupSettings, TheCountOfTheNextBackupAndThePinnedCaption)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(Settings::key(Settings::cloudPinnedOnly), true);
    ClipboardGoogleBackupSettings screen(*model, machine.engine());
    screen.show();
    // The label reads "selected / qualifying". With pinned only on and nothing pinned, it shows 0
    // / 0 and the caption is visible.
    EXPECT_EQ(screen.nextBackupCountLabel()->text(), u"0 / 0"_s);
    EXPECT_TRUE(screen.noPinnedItemsCaption()->isVisible());

    for (int i = 0; i < 5; ++i)
        addText(u"item %1"_s.arg(i));
    // Pinning the first item gives 1 / 1, and the caption hides.
    model->togglePin(model->items().front());
    EXPECT_EQ(screen.nextBackupCountLabel()->text(), u"1 / 1"_s);
    EXPECT_FALSE(screen.noPinnedItemsCaption()->isVisible());

    // Off: every item counts, and the caption never shows.
    screen.pinnedOnlySwitch()->click();
    // The switch writes its state straight into the standard defaults.
    EXPECT_EQ(defaults.boolValue(Settings::key(Settings::cloudPinnedOnly)), false);
    defaults.setInteger(limitKey, 3);
    // Processing events lets the screen react to the changed limit before the label is read. With
    // limit 3 and five qualifying items it shows 3 / 5, and with 500 it shows 5 / 5.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.nextBackupCountLabel()->text(), u"3 / 5"_s);
    defaults.setInteger(limitKey, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.nextBackupCountLabel()->text(), u"5 / 5"_s);
    EXPECT_FALSE(screen.noPinnedItemsCaption()->isVisible());
}

TEST_F(GoogleBackupSettings, TheOpenedBackupSearchesBySourceAndRestoresAllItsItems)
{
    for (const QString& text : {u"Meeting notes"_s, u"shopping list"_s, u"call mom"_s})
        addText(text);
    // Unpinned items must be included, or the snapshot would hold none of the three texts.
    machine.engineDefaults().setBool(u"clipboard.cloudPinnedOnly"_s, false);
    // The snapshot is saved before the screen exists, so the screen's own listing finds exactly
    // one backup.
    awaitTask(machine.engine().browser().saveSnapshot(*model));
    ClipboardGoogleBackupSettings screen(*model, machine.engine());
    screen.resize(900, 1400);
    screen.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !machine.engine().activity().isSyncing(); }, 5000));
    ASSERT_EQ(screen.backupRows()->model()->rowCount(), 1);
    EXPECT_FALSE(screen.emptyBackupsText()->isVisible());
    EXPECT_FALSE(screen.openedBackup()->isVisible());

    // "View Items" on the row opens it.
    ClipboardDriveBackupRowsView* rows = screen.backupRows();
    // Clicks the centre of the row's View Items part, found through the view's part geometry.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->partRect(0, ClipboardDriveBackupRowsView::Part::viewItems).center());
    ASSERT_TRUE(testing::waitUntil([&] { return screen.openedBackup()->isVisible(); }, 5000));
    EXPECT_EQ(screen.openedCount()->text(), u"3 items"_s);
    // The opened title is expected to begin with a four-digit year, two-digit fields and a T.
    EXPECT_TRUE(screen.openedTitle()->text().contains(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT"_s)));

    // The search: case-insensitive, on the preview or the source application.
    std::vector<CloudClipboardRecord> records = machine.engine().browser().previewRecords();
    // The model is emptied, then refilled with the edited records, so the search sees the source
    // application set on "call mom".
    screen.recordsModel()->setRecords({});
    for (auto& record : records)
        if (record.preview == u"call mom"_s)
            record.sourceApp = u"Messenger"_s;
    screen.recordsModel()->setRecords(records);
    // The match is case-insensitive and also looks at the source application, not only the
    // preview.
    screen.searchField()->setText(u"MESSENGER"_s);
    ASSERT_EQ(screen.filteredRecords().size(), 1u);
    EXPECT_EQ(screen.filteredRecords().front().preview, u"call mom"_s);
    screen.searchField()->setText(u"NOTES"_s);
    ASSERT_EQ(screen.filteredRecords().size(), 1u);
    // The count covers every record of the backup, not only the ones the filter shows.
    EXPECT_EQ(screen.openedCount()->text(), u"3 items"_s) << "the count covers the hidden items";

    // One expanded card at a time.
    ClipboardBackupRecordsView* cards = screen.recordCards();
    // The search is cleared so that rows 0 and 1 are the first two cards again.
    screen.searchField()->clear();
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->partRect(0, ClipboardBackupRecordsView::Part::toggle).center());
    EXPECT_EQ(screen.recordsModel()->expandedRow(), 0);
    ASSERT_NE(cards->previewWidget(), nullptr);
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->partRect(1, ClipboardBackupRecordsView::Part::toggle).center());
    EXPECT_EQ(screen.recordsModel()->expandedRow(), 1) << "the second card replaces the first";
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->partRect(1, ClipboardBackupRecordsView::Part::toggle).center());
    // Clicking the toggle of the card already expanded collapses it, so no row is expanded (-1).
    EXPECT_EQ(screen.recordsModel()->expandedRow(), -1);

    // "Restore All" restores the hidden items too.
    model->clearAll();
    ASSERT_TRUE(model->items().empty());
    // The filter leaves one card visible, yet Restore All must bring back all three. The history
    // was cleared first, so the status reports none skipped as identical.
    screen.searchField()->setText(u"notes"_s);
    ASSERT_TRUE(screen.restoreAllButton()->isEnabled());
    QTest::mouseClick(screen.restoreAllButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return model->items().size() == 3; }, 5000));
    EXPECT_EQ(machine.engine().activity().status(), u"Restored 3 items · 0 identical items skipped"_s);
}

// Presses Tab until the widget has the keyboard focus; false when it never gets it.
bool tabToBackupList(QWidget* target)
{
    // At most 60 Tab presses. Each press goes to the focused widget, or to the target's window
    // when nothing has focus.
    for (int stops = 0; stops < 60; ++stops) {
        if (QApplication::focusWidget() == target)
            return true;
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : target->window();
        QTest::keyClick(from, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

QMenu* openedBackupMenu()
{
    QMenu* menu = nullptr;
    // Waits up to three seconds for the active popup to be a QMenu, and returns null when none
    // appears.
    testing::waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000);
    return menu;
}

// Texts in the menu's action order, so the comparison checks order as well as contents.
QStringList backupMenuTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << action->text();
    return texts;
}

TEST_F(GoogleBackupSettings, TheBackupListsWorkFromTheKeysAloneAndReadAsListsOfItems)
{
    for (const QString& text : {u"alpha note"_s, u"bravo note"_s, u"charlie note"_s})
        addText(text);
    machine.engineDefaults().setBool(u"clipboard.cloudPinnedOnly"_s, false);
    awaitTask(machine.engine().browser().saveSnapshot(*model));
    ClipboardGoogleBackupSettings screen(*model, machine.engine());
    screen.resize(900, 1400);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    ASSERT_TRUE(testing::waitUntil([&] { return !machine.engine().activity().isSyncing(); }, 5000));
    ClipboardDriveBackupRowsView* rows = screen.backupRows();
    ASSERT_EQ(rows->model()->rowCount(), 1);

    // The backup files: a list of named, described items whose Press views the items.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), u"Backup History"_s);
    ASSERT_EQ(list->childCount(), 1);
    QAccessibleInterface* file = list->child(0);
    EXPECT_EQ(file->role(), QAccessible::ListItem);
    EXPECT_EQ(file->text(QAccessible::Name), rows->model()->index(0, 0).data().toString());
    EXPECT_TRUE(file->text(QAccessible::Description).startsWith(u"Updated: "_s));
    ASSERT_NE(file->actionInterface(), nullptr);
    EXPECT_EQ(file->actionInterface()->localizedActionDescription(QAccessibleActionInterface::pressAction()),
              u"View Items"_s);

    // Tab reaches the list on its first row; Delete asks before deleting the file.
    screen.refreshBackupsButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabToBackupList(rows)) << "Tab never reaches the backup files";
    EXPECT_EQ(rows->currentIndex().row(), 0);
    EXPECT_TRUE(file->state().focused);
    // Delete only opens a confirmation, and rejecting it leaves the single file on the server.
    QTest::keyClick(rows, Qt::Key_Delete);
    ASSERT_TRUE(screen.confirmation());
    EXPECT_EQ(screen.confirmation()->text(), u"Delete backup from Google Drive?"_s);
    screen.confirmation()->reject();
    EXPECT_EQ(server.liveFiles().size(), 1);

    // The menu key offers both actions; Return views the items.
    rows->setFocus(Qt::TabFocusReason);
    // Shift+F10 is the keyboard shortcut for the context menu.
    QTest::keyClick(rows, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = openedBackupMenu();
    ASSERT_NE(menu, nullptr) << "Shift+F10 opens no menu";
    EXPECT_EQ(backupMenuTexts(*menu), (QStringList{u"View Items"_s, u"Delete this backup from Google Drive"_s}));
    menu->close();
    // (Without a window manager, the window is not given back its activation.)
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    rows->setFocus(Qt::TabFocusReason);
    // Return on the current row opens the backup, as View Items does.
    QTest::keyClick(rows, Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return screen.openedBackup()->isVisible(); }, 5000));

    // The opened backup's cards: Tab passes the search field to them.
    ClipboardBackupRecordsView* cards = screen.recordCards();
    // The same Tab helper is reused to move from the search field onto the cards.
    ASSERT_TRUE(tabToBackupList(cards)) << "Tab never reaches the backed-up items";
    const auto titleOf = [&](int row) { return cards->model()->index(row, 0).data().toString(); };
    EXPECT_EQ(cards->currentIndex().row(), 0);
    QAccessibleInterface* cardList = QAccessible::queryAccessibleInterface(cards);
    ASSERT_EQ(cardList->childCount(), 3);
    EXPECT_EQ(cardList->text(QAccessible::Name), u"Backed-up items"_s);

    // Each key's expected current row and expanded row. Arrows, Home and End move the current row
    // and leave the expansion as it is, and Up on row 0 stays there. Space toggles the current
    // card open and shut, and Return expands the current card.
    const struct {
        Qt::Key key;
        int current;
        int expanded;
    } steps[] = {
        {Qt::Key_Down, 1, -1},  {Qt::Key_Space, 1, 1}, {Qt::Key_Space, 1, -1}, {Qt::Key_End, 2, -1},
        {Qt::Key_Return, 2, 2}, {Qt::Key_Home, 0, 2},  {Qt::Key_Up, 0, 2},     {Qt::Key_Down, 1, 2},
    };
    for (const auto& step : steps) {
        QTest::keyClick(cards, step.key);
        EXPECT_EQ(cards->currentIndex().row(), step.current) << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(screen.recordsModel()->expandedRow(), step.expanded) << QKeySequence(step.key).toString().toStdString();
    }
    // After the last Down, card 1 is current, so it must report focused and selected while card 0
    // is not selected.
    QAccessibleInterface* card = cardList->child(1);
    EXPECT_EQ(card->text(QAccessible::Name), titleOf(1));
    EXPECT_EQ(card->text(QAccessible::Description),
              cards->model()->index(1, 0).data(ClipboardBackupRecordsModel::DetailRole).toString());
    EXPECT_TRUE(card->state().focused);
    EXPECT_TRUE(card->state().selected);
    EXPECT_FALSE(cardList->child(0)->state().selected);
    EXPECT_EQ(card->actionInterface()->localizedActionDescription(QAccessibleActionInterface::pressAction()), u"Preview"_s);

    // Delete asks first; the menu key's Restore brings the card back into the history.
    QTest::keyClick(cards, Qt::Key_Delete);
    ASSERT_TRUE(screen.confirmation());
    EXPECT_EQ(screen.confirmation()->text(), u"Delete backed-up item?"_s);
    screen.confirmation()->reject();
    // The title is saved before the history is cleared, so the restored item can be matched to it.
    const QString restored = titleOf(1);
    model->clearAll();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    cards->setFocus(Qt::TabFocusReason);
    // The menu key, as the window system delivers it: a context menu asked from the keyboard.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), cards->mapToGlobal(QPoint()));
    // Sending the event directly reaches the cards whether or not the platform maps a menu key.
    QApplication::sendEvent(cards, &menuKey);
    menu = openedBackupMenu();
    ASSERT_NE(menu, nullptr) << "the menu key opens no menu";
    EXPECT_EQ(backupMenuTexts(*menu), (QStringList{u"Preview"_s, u"Restore"_s, u"Delete"_s}));
    // Down then Return on the menu is expected to trigger Restore, the second entry, which adds
    // exactly that card back to the emptied history.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return model->items().size() == 1; }, 5000));
    EXPECT_EQ(model->items().front().preview, restored);
}

TEST_F(GoogleBackupSettings, DeletingAsksFirstAndCancellingKeepsEverything)
{
    addText(u"keep me"_s);
    machine.engineDefaults().setBool(u"clipboard.cloudPinnedOnly"_s, false);
    awaitTask(machine.engine().browser().saveSnapshot(*model));
    ClipboardGoogleBackupSettings screen(*model, machine.engine());
    screen.resize(900, 1400);
    screen.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !machine.engine().activity().isSyncing(); }, 5000));
    ClipboardDriveBackupRowsView* rows = screen.backupRows();
    // Clicking the row's trash part only opens a confirmation and records the pending file.
    // Rejecting clears the pending file and keeps the server's file.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->partRect(0, ClipboardDriveBackupRowsView::Part::trash).center());
    ASSERT_TRUE(screen.confirmation());
    ASSERT_TRUE(screen.pendingFile());
    EXPECT_EQ(screen.confirmation()->text(), u"Delete backup from Google Drive?"_s);
    screen.confirmation()->reject();
    EXPECT_FALSE(screen.pendingFile());
    EXPECT_EQ(server.liveFiles().size(), 1);

    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->partRect(0, ClipboardDriveBackupRowsView::Part::trash).center());
    ASSERT_TRUE(screen.confirmation());
    // The confirming button is found by its object name, not by its label.
    auto* destructive = screen.confirmation()->findChild<QPushButton*>(u"clipboard-backup-confirm"_s);
    ASSERT_NE(destructive, nullptr);
    destructive->click();
    EXPECT_FALSE(screen.pendingFile()) << "cleared without waiting for the deletion";
    // The server trashes the file before its answer reaches the screen: wait for the screen.
    ASSERT_TRUE(testing::waitUntil([&] {
        // All three conditions must hold at once: the server has no live file, the engine has
        // stopped syncing, and the row list is empty.
        return server.liveFiles().isEmpty() && !machine.engine().activity().isSyncing() && screen.backupRows()->model()->rowCount() == 0;
    }, 10000));
    EXPECT_TRUE(screen.emptyBackupsText()->isVisible());
    EXPECT_EQ(screen.emptyBackupsText()->text(), u"No backups loaded. Choose Refresh Backups to check Google Drive."_s);
}

// While a newer file of a backup stands beside the older one it replaces (a merge of main
// archives, a deletion from a dated backup), the backup is one row: its newest time, the
// size of both files, both files' items together (a deletion in either stays deleted),
// and its trash button trashes both.
TEST_F(GoogleBackupSettings, ABackupWithANewerFileBesideTheOlderIsOneRow)
{
    // Two files per name are added, the older one first each time, so each backup has an older and
    // a newer file.
    const QString datedName = u"Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json"_s;
    const auto record = [](const QString& text, double at) { return testing::textRecord(text, at, true); };
    const CloudClipboardRecord r1 = record(u"r1"_s, 10), r2 = record(u"r2"_s, 20), r3 = record(u"r3"_s, 30);
    const CloudClipboardRecord d1 = record(u"d1"_s, 10), d2 = record(u"d2"_s, 20);
    const QByteArray olderMain = testing::archiveOf({r1, r2}), newerMain = testing::archiveOf({r2, r3});
    // The newer dated archive holds d2 and lists d1's id as its second argument. The row then
    // shows only d2, so the deletion holds across both files.
    const QByteArray olderDated = testing::archiveOf({d1, d2}), newerDated = testing::archiveOf({d2}, {d1.id});
    server.addFile(testing::mainName, testing::archiveMarker, olderMain);
    server.addFile(datedName, testing::archiveMarker, olderDated);
    server.addFile(testing::mainName, testing::archiveMarker, newerMain);
    server.addFile(datedName, testing::archiveMarker, newerDated);

    ClipboardGoogleBackupSettings screen(*model, machine.engine());
    screen.resize(900, 1400);
    screen.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !machine.engine().activity().isSyncing(); }, 5000));
    // Four files are reported as two backups.
    EXPECT_EQ(machine.engine().activity().status(), u"Found 2 Google Drive backups"_s);
    ClipboardDriveBackupRowsView* rows = screen.backupRows();
    ASSERT_EQ(rows->model()->rowCount(), 2);

    const struct {
        QString title;
        qsizetype bytes;
        QSet<QString> items;
    } rowCases[] = {
        {u"2025-03-01T10:00:00Z 1A2B3C4D"_s, olderDated.size() + newerDated.size(), {u"d2"_s}},
        {u"Current synced history"_s, olderMain.size() + newerMain.size(), {u"r1"_s, u"r2"_s, u"r3"_s}},
    };
    for (int row = 0; row < 2; ++row) {
        const auto& expected = rowCases[row];
        SCOPED_TRACE(expected.title.toStdString());
        const QModelIndex index = rows->model()->index(row, 0);
        EXPECT_EQ(index.data().toString(), expected.title);
        EXPECT_TRUE(index.data(ClipboardDriveBackupListModel::DetailRole).toString()
                        .endsWith(ClipboardBackupScreenRules::byteCount(expected.bytes)))
            << index.data(ClipboardDriveBackupListModel::DetailRole).toString().toStdString();
        // Each row is opened in turn, and the wait covers the delta load, so the previews compared
        // are complete.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->partRect(row, ClipboardDriveBackupRowsView::Part::viewItems).center());
        ASSERT_TRUE(testing::waitUntil([&] {
            return screen.openedBackup()->isVisible() && screen.openedTitle()->text() == expected.title
                && !machine.engine().activity().isSyncing() && !machine.engine().browser().isLoadingDeltaRecords();
        }, 5000));
        EXPECT_EQ(testing::previews(machine.engine().browser().previewRecords()), expected.items);
        EXPECT_TRUE(screen.openedCount()->text().startsWith(u"%1 item"_s.arg(expected.items.size())))
            << screen.openedCount()->text().toStdString();
    }

    // Trashing a row trashes every file of its backup.
    for (const QString& name : {datedName, testing::mainName}) {
        SCOPED_TRACE(name.toStdString());
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->partRect(0, ClipboardDriveBackupRowsView::Part::trash).center());
        ASSERT_TRUE(screen.confirmation());
        auto* destructive = screen.confirmation()->findChild<QPushButton*>(u"clipboard-backup-confirm"_s);
        ASSERT_NE(destructive, nullptr);
        destructive->click();
        ASSERT_TRUE(testing::waitUntil([&] { return testing::liveFilesStartingWith(server, name).empty() && !machine.engine().activity().isSyncing(); }, 10000));
    }
    ASSERT_TRUE(testing::waitUntil([&] { return rows->model()->rowCount() == 0; }, 5000));
}

} // namespace
} // namespace kelmar
