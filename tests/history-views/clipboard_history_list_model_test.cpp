/*
 * Tests the history window's list model and its views, which should follow a seeded clipboard
 * store through searches, filter chips, pins, removals, clear-all, selection, copying and a failed
 * disk write. Each test builds a store with `seeded`, wraps it in a `ClipboardHistoryListModel`
 * (or a whole `ClipboardView`), and calls `refresh` after every store change the model is meant to
 * pick up. A `QAbstractItemModelTester` is attached wherever rows change, so any malformed signal
 * fails the test at once. The pointer and tooltip tests first compute points from the row
 * delegate's geometry, then send real mouse and help events to the list's viewport.
 */
#include "platform/settings_registry.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_history_row_delegate.h"
#include "history-views/clipboard_item_badges.h"
#include "history-views/clipboard_menu_history_list_model.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model_fixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>

namespace kelmar {
namespace {

using Kind = ClipboardHistoryListModel::RowKind;

// A fixture that adds a seeded store and a way to read the row-kind layout on top of the shared
// clipboard model fixture.
class ClipboardHistoryListModelTest : public testing::ClipboardModelTest {
protected:
    // Adds texts oldest first, so the last one is on top; pins the first `pinned`.
    std::unique_ptr<ClipboardModel> seeded(int count, int pinned)
    {
        auto model = start();
        for (int index = 0; index < count; ++index) {
            // Even indices give "even entry N" and odd ones "odd entry N", so a search for "odd"
            // keeps exactly the odd indices.
            const QString text = QStringLiteral("%1 entry %2").arg(index % 2 ? "odd" : "even").arg(index);
            model->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        }
        for (int index = 0; index < pinned; ++index)
            model->togglePin(model->items()[static_cast<size_t>(model->items().size() - 1 - index)]);
        return model;
    }

    // Lists the kind of every row in order, so a whole layout can be compared in one expectation.
    static std::vector<Kind> kinds(const ClipboardHistoryListModel& list)
    {
        std::vector<Kind> shown;
        for (int row = 0; row < list.rowCount(); ++row)
            shown.push_back(list.kindAt(row));
        return shown;
    }
};

// The sections, their records and the Ctrl+numbers through every kind of change, with
// Qt's model tester checking each signal the model sends.
TEST_F(ClipboardHistoryListModelTest, SectionsFollowTheStoreThroughEveryChange)
{
    // Thirty records with two pinned leave 28 recent records.
    auto store = seeded(30, 2);
    ClipboardHistoryListModel list(*store);

    // Both headers and the gap are always there; recent rows come in batches.
    EXPECT_EQ(list.pinnedItems().size(), 2u);
    EXPECT_EQ(list.recentItems().size(), 28u);
    // Two pinned rows, plus the pinned header, gap and recent header, plus only the first batch of
    // recent rows.
    EXPECT_EQ(list.rowCount(), 2 + 3 + ClipboardHistoryListModel::recentRowsInFirstBatch);
    EXPECT_EQ(list.kindAt(0), Kind::pinnedHeader);
    EXPECT_EQ(list.kindAt(1), Kind::pinnedRecord);
    // Rows 1 and 2 are the pinned records, so the gap is row 3 and the recent header is row 4.
    EXPECT_EQ(list.kindAt(3), Kind::sectionGap);
    EXPECT_EQ(list.kindAt(4), Kind::recentHeader);
    EXPECT_EQ(list.kindAt(5), Kind::recentRecord);
    ASSERT_TRUE(list.canFetchMore({}));
    // A single fetchMore loads all remaining recent records, so afterwards none are left to fetch.
    list.fetchMore({});
    EXPECT_EQ(list.fetchedRecentCount(), 28);
    EXPECT_FALSE(list.canFetchMore({}));
    // The tester is attached only after the fetch, so it checks the signals of every later change.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Ctrl+numbers: pinned first, then the first seven recent records.
    for (int row = 0; row < list.rowCount(); ++row) {
        const QVariant number = list.index(row).data(ClipboardHistoryListModel::ShortcutRole);
        // Pinned records sit at rows 1–2 (positions 0–1) and recent records start at row 5
        // (position 2). Row 11 gets number 9, row 12 would be position 9 and gets none, and header
        // or gap rows fail recordAt whatever their position.
        const int position = row < 3 ? row - 1 : row - 3;
        if (list.recordAt(row) && position < 9)
            EXPECT_EQ(number.toInt(), position + 1) << row;
        else
            EXPECT_FALSE(number.isValid()) << row;
    }
    // Shortcut 3 is the first number after the two pinned records, so it falls on the first recent
    // record.
    EXPECT_EQ(list.recordWithShortcut(3)->id, list.recentItems().idAt(0));
    EXPECT_FALSE(list.recordWithShortcut(10));

    // A search narrows both sections; the view starts again from the first batch.
    store->setSearch(QStringLiteral("odd"));
    list.refresh(false);
    // Of indices 0–29, the fifteen odd ones match. One is pinned ("odd entry 1") and fourteen are
    // recent.
    EXPECT_EQ(list.pinnedItems().size() + list.recentItems().size(), 15u);
    for (const auto* section : {&list.pinnedItems(), &list.recentItems()})
        for (const ClipboardRecord& record : section->records())
            EXPECT_TRUE(record.preview.text().startsWith("odd"));

    // The chips narrow the search result.
    list.setFilter(ClipboardProFilter::pinned);
    // The pinned chip empties the recent section, but its header is kept and ends the row list.
    EXPECT_TRUE(list.recentItems().empty());
    EXPECT_EQ(kinds(list).back(), Kind::recentHeader);
    list.setFilter(ClipboardProFilter::all);
    store->setSearch(QString());
    list.refresh(false);

    // Pinning, removing and clearing move records between and out of the sections.
    store->togglePin(list.recentItems().at(0).value());
    list.refresh(true);
    EXPECT_EQ(list.pinnedItems().size(), 3u);
    store->remove(list.pinnedItems().at(0).value());
    list.refresh(true);
    EXPECT_EQ(list.pinnedItems().size(), 2u);
    // With pinned records not preserved, clearAll empties both sections and leaves only the three
    // fixed rows.
    Settings::write(UserDefaults::standard(), Settings::preservePinnedOnClearAll, false);
    store->clearAll();
    list.refresh(true);
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(kinds(list), (std::vector<Kind>{Kind::pinnedHeader, Kind::sectionGap, Kind::recentHeader}));
    // With no record left, nothing can be selected.
    EXPECT_FALSE(list.selectedItem());
}

TEST_F(ClipboardHistoryListModelTest, SelectionFallsBackToTheFirstRecordAndReturns)
{
    // With nothing pinned, rows 0–2 are pinned header, gap and recent header, so records start at
    // row 3.
    auto store = seeded(5, 0);
    ClipboardHistoryListModel list(*store);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto selectedRows = [&list] {
        std::vector<int> rows;
        for (int row = 0; row < list.rowCount(); ++row)
            if (list.index(row).data(ClipboardHistoryListModel::SelectedRole).toBool())
                rows.push_back(row);
        return rows;
    };
    // Before any choice, the selected role falls on row 3, the first record.
    EXPECT_EQ(selectedRows(), std::vector<int>{3}); // no choice yet: the first record
    // Row 5 is the third record from the top.
    const ClipboardRecord third = *list.recordAt(5);
    list.setSelectedID(third.id);
    EXPECT_EQ(selectedRows(), std::vector<int>{5});
    ASSERT_TRUE(third.preview.text().startsWith("even"));
    // The "odd" search hides the chosen record. Another visible record takes the selected role,
    // and only one row has it.
    store->setSearch(QStringLiteral("odd"));
    list.refresh(false);
    EXPECT_NE(list.selectedItem()->id, third.id);
    EXPECT_EQ(selectedRows().size(), 1u);
    // The "even" search shows the record again. The model still remembers its ID, so it is
    // selected again.
    store->setSearch(QStringLiteral("even"));
    list.refresh(false);
    EXPECT_EQ(list.selectedItem()->id, third.id); // visible again, selected again

    list.setCopiedID(third.id);
    EXPECT_TRUE(list.index(list.rowOf(third.id)).data(ClipboardHistoryListModel::CopiedRole).toBool());
    // Screen readers hear the row's title; its kind and age are its description.
    EXPECT_EQ(list.index(list.rowOf(third.id)).data(Qt::AccessibleTextRole).toString(), third.preview);
    EXPECT_TRUE(list.index(list.rowOf(third.id)).data(Qt::AccessibleDescriptionRole).toString().startsWith(
        QStringLiteral("Text, ")));
    // Headers and the gap cannot be selected; only record rows can.
    EXPECT_FALSE(list.flags(list.index(list.pinnedHeaderRow())).testFlag(Qt::ItemIsSelectable));
    EXPECT_FALSE(list.flags(list.index(list.gapRow())).testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(list.flags(list.index(list.rowOf(third.id))).testFlag(Qt::ItemIsSelectable));
}

// The quick actions and a click, reached with the pointer as a user would.
TEST_F(ClipboardHistoryListModelTest, QuickActionsPinDeleteAndCopyThroughThePointer)
{
    // Three records are shown in a sized, visible view, so rows have real geometry to click.
    auto store = seeded(3, 0);
    ClipboardView view(*store);
    view.resize(420, 600);
    view.show();
    QCoreApplication::processEvents();
    ClipboardHistoryListView* list = view.listView();
    // Finds the centre of a row's pin or delete button in viewport coordinates. actionsFor gives
    // the button rects relative to the card's own origin, so the card's top-left is added, and
    // actionAt is checked to confirm the click lands on that action.
    const auto actionPoint = [&](const QUuid& id, ClipboardHistoryRowDelegate::Action action) {
        const QRect item = list->rowRect(id);
        const QRect card = ClipboardHistoryRowDelegate::cardIn(item);
        const ClipboardRowActions actions =
            ClipboardHistoryRowDelegate::actionsFor(QRect(QPoint(), card.size()), false, list->font());
        const QRect local = action == ClipboardHistoryRowDelegate::Action::pin ? actions.pin : actions.remove;
        const QPoint point = card.topLeft() + local.center();
        EXPECT_EQ(ClipboardHistoryRowDelegate::actionAt(item, false, list->font(), list->layoutDirection(), point),
                  action);
        return point;
    };
    // The middle of the three rows. Once pinned, it is expected at the top.
    const ClipboardRecord middle = view.rows()[1].item;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, actionPoint(middle.id, ClipboardHistoryRowDelegate::Action::pin));
    QCoreApplication::processEvents();
    ASSERT_EQ(view.pinnedCount(), 1);
    EXPECT_EQ(view.rows()[0].item.id, middle.id);
    EXPECT_FALSE(view.rows()[0].isCopied); // pinning is not a copy

    // After the pin, the third row is the last recent record. Deleting it leaves two records in
    // the store and no rect for its row.
    const ClipboardRecord last = view.rows()[2].item;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      actionPoint(last.id, ClipboardHistoryRowDelegate::Action::remove));
    QCoreApplication::processEvents();
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(list->rowRect(last.id), QRect());

    const ClipboardRecord recent = view.rows()[1].item;
    // A click inside the row that was computed without the action buttons copies the record's
    // preview to the system clipboard and selects it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(recent.id).topLeft() + QPoint(60, 16));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::clipboard()->text(), recent.preview);
    EXPECT_EQ(view.selectedItem()->id, recent.id);
}

// A copy the disk had no room for is marked on its row, in the window and in the tray
// panel, for the eye (with a tooltip) and for screen readers, until the retry saves it.
TEST_F(ClipboardHistoryListModelTest, ACopyTheDiskHadNoRoomForIsMarkedUntilItIsSaved)
{
    auto store = seeded(2, 0);
    ClipboardView view(*store);
    view.resize(420, 600);
    view.show();
    QCoreApplication::processEvents();
    ClipboardHistoryListView* listView = view.listView();
    // The window's model is whatever the list view holds. The panel model below is built
    // separately and is refreshed on every itemsChanged, as the test wires it.
    auto* window = qobject_cast<ClipboardHistoryListModel*>(listView->model());
    ASSERT_NE(window, nullptr);
    ClipboardMenuHistoryListModel panel(*store);
    QObject::connect(store.get(), &ClipboardModel::itemsChanged, &panel, [&panel] { panel.refresh(); });
    QAbstractItemModelTester windowTester(window, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester panelTester(&panel, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // While this flag is set, the write hook fails every .txt history file with ENOSPC. All other
    // files are written through the real secure storage.
    std::atomic<bool> full{true};
    store->setHistoryFileWrite([&full](const QByteArray& plaintext, const QString& file,
                                       ClipboardSecureStorage::SessionKey& key)
                                   -> Expected<void, ClipboardSecureStorageError> {
        if (full && file.endsWith(QLatin1String(".txt")))
            return unexpected(ClipboardSecureStorageError::fileSystem(FileError{FileError::Step::write, ENOSPC, file}));
        return ClipboardSecureStorage::write(plaintext, file, key);
    });
    // The edited text becomes a new record whose text file cannot be written.
    store->saveEditedText(QStringLiteral("no room for this"));
    QCoreApplication::processEvents();
    // The new, unsaved copy is on top, and the record below it was saved earlier.
    const QUuid copy = store->items().front().id;
    const QUuid saved = store->items()[1].id;

    struct Row {
        bool unsaved;
        QString description;
    };
    using RowOf = std::function<Row(const QUuid&)>;
    // Both surfaces are read the same way: the unsaved role and the accessible description, each
    // through the model's own role constants.
    const RowOf windowRow = [&](const QUuid& id) {
        const QModelIndex index = window->index(window->rowOf(id));
        return Row{index.data(ClipboardHistoryListModel::UnsavedRole).toBool(),
                   index.data(Qt::AccessibleDescriptionRole).toString()};
    };
    const RowOf panelRow = [&](const QUuid& id) {
        const QModelIndex index = panel.index(panel.rowOf(id));
        return Row{index.data(ClipboardMenuHistoryListModel::UnsavedRole).toBool(),
                   index.data(Qt::AccessibleDescriptionRole).toString()};
    };
    // Whether the row's tooltip somewhere along its meta line explains the mark.
    const auto explainsTheMark = [&](const QUuid& id) {
        const QRect card = ClipboardHistoryRowDelegate::cardIn(listView->rowRect(id));
        const ClipboardRowLayout layout = ClipboardHistoryRowDelegate::layoutFor(
            *window->recordWithID(id), listView->font(), card.width());
        // The probe runs along the vertical centre of the row's meta line.
        const int y = card.top() + layout.meta.center().y();
        // A tooltip lingers a moment after it is told to hide: none may be left from before.
        QToolTip::hideText();
        // Waits up to three seconds for any tooltip left from before to close, so a stale tooltip
        // cannot pass the check.
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000))
            ADD_FAILURE() << "an earlier tooltip stays up";
        // Walks right along the meta line in 3-pixel steps and sends a tooltip help event at each
        // point. It returns true as soon as the disk-full explanation shows.
        for (int x = card.left() + layout.meta.left(); x < card.right(); x += 3) {
            QHelpEvent help(QEvent::ToolTip, QPoint(x, y), listView->viewport()->mapToGlobal(QPoint(x, y)));
            QApplication::sendEvent(listView->viewport(), &help);
            if (QToolTip::isVisible() && QToolTip::text() == ClipboardItemBadges::unsavedExplanation(ClipboardModel::SaveWait::diskFull))
                return true;
        }
        return false;
    };

    const std::vector<std::pair<const char*, RowOf>> surfaces = {{"window", windowRow}, {"tray panel", panelRow}};
    for (const auto& [where, row] : surfaces) {
        SCOPED_TRACE(where);
        EXPECT_TRUE(row(copy).unsaved);
        // In the description, "Not saved" comes right after the kind and before the rest.
        EXPECT_TRUE(row(copy).description.startsWith(QStringLiteral("Text, Not saved, ")))
            << row(copy).description.toStdString();
        EXPECT_FALSE(row(saved).unsaved);
        EXPECT_FALSE(row(saved).description.contains(QStringLiteral("Not saved")));
    }
    EXPECT_TRUE(explainsTheMark(copy));
    EXPECT_FALSE(explainsTheMark(saved));

    // Room again: the retry saves the copy and every row drops the mark.
    QSignalSpy windowChanged(window, &QAbstractItemModel::dataChanged);
    QSignalSpy panelChanged(&panel, &QAbstractItemModel::dataChanged);
    full = false;
    auto* retry = store->findChild<QTimer*>(QStringLiteral("clipboard-save-retry"));
    ASSERT_NE(retry, nullptr);
    // Firing the retry timer's timeout signal directly starts the retry at once, without waiting
    // for its interval.
    ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
    // Waits for the saves to finish, then delivers the resulting signals, before the rows are
    // read.
    store->waitForSaves();
    QCoreApplication::processEvents();
    for (const auto& [where, row] : surfaces) {
        SCOPED_TRACE(where);
        EXPECT_FALSE(row(copy).unsaved);
        EXPECT_FALSE(row(copy).description.contains(QStringLiteral("Not saved")));
    }
    // Each spy is paired with the unsaved role of its own model.
    const std::pair<QSignalSpy*, int> told[] = {{&windowChanged, ClipboardHistoryListModel::UnsavedRole},
                                                {&panelChanged, ClipboardMenuHistoryListModel::UnsavedRole}};
    for (const auto& [changed, markRole] : told) {
        // The role is copied into a plain local because the lambda below captures it, and a
        // structured binding cannot be captured before C++20.
        const int role = markRole;
        const bool toldOfTheMark = std::any_of(changed->begin(), changed->end(), [role](const QList<QVariant>& arguments) {
            // Argument 2 of dataChanged is its list of roles. The mark counts as announced if any
            // emission names the unsaved role.
            return arguments.at(2).value<QList<int>>().contains(role);
        });
        EXPECT_TRUE(toldOfTheMark) << role;
    }
    // Once the record is saved, no point on its meta line shows the explanation any more.
    EXPECT_FALSE(explainsTheMark(copy));
}

} // namespace
} // namespace kelmar
