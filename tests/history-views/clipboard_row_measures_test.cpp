// The painted lists keep their rows' measured heights: a copy into a full history, which
// lets the oldest item go, has the list measure the new row, not every row again (the
// tray panel opened after a copy waited for that), and neither does the list's scroll
// bar coming and going as it is laid out anew.
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_history_row_delegate.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_row_delegate.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model_fixture.h"
#include "support/settled_surface.h"

#include <QCoreApplication>
#include <QListView>
#include <QStyleOptionViewItem>

#include <functional>
#include <memory>

namespace kelmar {
namespace {

using testing::ClipboardModelTest;

// One list: the surface that shows it, made for a model, and how many rows it has measured.
struct MeasuredList {
    const char* name;
    std::function<std::unique_ptr<QWidget>(ClipboardModel&)> make;
    std::function<qsizetype(QWidget&)> measured;
};

const MeasuredList measuredLists[] = {
    {"tray panel",
     [](ClipboardModel& model) -> std::unique_ptr<QWidget> {
         ClipboardMenuHistoryViewContract contract;
         contract.model = &model;
         contract.historyHeight = 365;
         contract.popoverHeight = 500;
         contract.showDetail = [](const ClipboardRecord&) {};
         contract.hideDetail = [] {};
         return std::make_unique<ClipboardMenuHistoryView>(contract);
     },
     [](QWidget& surface) {
         auto* list = static_cast<ClipboardMenuHistoryView&>(surface).listView();
         return static_cast<ClipboardMenuHistoryRowDelegate*>(list->itemDelegate())->rowHeights().measured();
     }},
    {"history window",
     [](ClipboardModel& model) -> std::unique_ptr<QWidget> {
         auto window = std::make_unique<ClipboardView>(model);
         window->resize(1190, 800);
         return window;
     },
     [](QWidget& surface) {
         auto* list = static_cast<ClipboardView&>(surface).listView();
         return static_cast<ClipboardHistoryRowDelegate*>(list->itemDelegate())->rowHeights().measured();
     }},
};

TEST_F(ClipboardModelTest, ACopyIntoAFullHistoryMeasuresItsOwnRowAlone)
{
    for (const MeasuredList& list : measuredLists) {
        SCOPED_TRACE(list.name);
        renewHome();
        auto model = start();
        const int full = model->maximumItems();
        for (int item = 0; item < full; ++item)
            model->saveEditedText(QStringLiteral("copy %1 with a few words to wrap").arg(item).repeated(1 + item % 4));
        model->waitForSaves();
        ASSERT_EQ(model->items().size(), size_t(full));

        const std::unique_ptr<QWidget> surface = list.make(*model);
        surface->show();
        ASSERT_TRUE(testing::waitUntilSettled(*surface));
        const qsizetype before = list.measured(*surface);
        ASSERT_GT(before, 10) << "the rows were not measured";

        model->saveEditedText(QStringLiteral("the newest copy"));
        model->waitForSaves();
        ASSERT_EQ(model->items().size(), size_t(full)) << "the oldest item did not go";
        ASSERT_TRUE(testing::waitUntilSettled(*surface));
        // The new row, at most at both widths the list takes as its scroll bar comes and goes.
        EXPECT_LE(list.measured(*surface) - before, 2);
    }
}

// A row that takes another record takes that record's height, whether the list is shown
// or closed when an item is deleted: in a history longer than the rows a list has, the
// rows below a deleted item take the next records (none comes or goes). A one-line item
// is never drawn in a two-line row, nor a long one cut.
TEST_F(ClipboardModelTest, ARowThatTakesAnotherRecordTakesItsHeight)
{
    for (const MeasuredList& list : measuredLists) {
        SCOPED_TRACE(list.name);
        renewHome();
        auto model = start();
        const int items = 24; // more than the history window's first rows
        for (int item = 0; item < items; ++item)
            model->saveEditedText(item % 2 ? QStringLiteral("one line %1").arg(item)
                                           : QStringLiteral("a copy long enough to take two lines %1 ").arg(item).repeated(6));
        model->waitForSaves();
        const std::unique_ptr<QWidget> surface = list.make(*model);
        auto* tray = qobject_cast<ClipboardMenuHistoryView*>(surface.get());
        surface->show();
        ASSERT_TRUE(testing::waitUntilSettled(*surface));
        const QListView* view = surface->findChild<QListView*>();
        ASSERT_NE(view, nullptr);

        for (const bool shown : {true, false}) {
            SCOPED_TRACE(shown ? "deleted while shown" : "deleted while closed");
            if (!shown) {
                if (tray)
                    tray->panelDidClose();
                surface->hide();
            }
            // Every other row changes its height as the rows below the deleted one move up.
            model->remove(model->items().at(1));
            QCoreApplication::processEvents();
            if (!shown) {
                if (tray)
                    tray->panelWillOpen();
                surface->show();
            }
            ASSERT_TRUE(testing::waitUntilSettled(*surface));
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            option.widget = view;
            const QAbstractItemModel* rows = view->model();
            for (int row = 0; row < rows->rowCount(); ++row) {
                const QModelIndex index = rows->index(row, 0);
                EXPECT_EQ(view->visualRect(index).height(), view->itemDelegate()->sizeHint(option, index).height())
                    << "row " << row << ": " << index.data().toString().toStdString();
            }
        }
    }
}

// A copy that comes while the tray panel is closed is laid out as it comes: the next
// opening shows the list without measuring a row.
TEST_F(ClipboardModelTest, TheClosedTrayPanelLaysOutACopyAsItComes)
{
    auto model = start();
    for (int item = 0; item < 40; ++item)
        model->saveEditedText(QStringLiteral("copy %1 with a few words to wrap").arg(item).repeated(1 + item % 4));
    model->waitForSaves();
    const std::unique_ptr<QWidget> surface = measuredLists[0].make(*model);
    auto& panel = static_cast<ClipboardMenuHistoryView&>(*surface);
    panel.show();
    ASSERT_TRUE(testing::waitUntilSettled(panel));
    panel.panelDidClose();
    panel.hide();

    const qsizetype before = measuredLists[0].measured(panel);
    model->saveEditedText(QStringLiteral("copied while the panel was closed"));
    model->waitForSaves();
    QCoreApplication::processEvents();
    EXPECT_EQ(measuredLists[0].measured(panel) - before, 1) << "the copy's row was not measured as it came";

    panel.panelWillOpen();
    panel.show();
    ASSERT_TRUE(testing::waitUntilSettled(panel));
    EXPECT_EQ(measuredLists[0].measured(panel) - before, 1) << "the opening measured rows again";
    EXPECT_EQ(panel.listView()->model()->index(1, 0).data().toString(), QStringLiteral("copied while the panel was closed"));
}

} // namespace
} // namespace kelmar
