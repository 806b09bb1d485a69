// The history window from the keyboard and through the accessibility interfaces a
// screen reader reads: the list's current row is the selection, the keys act on it, and
// every row is a named list item whose press copies it.
#include "history-views/clipboard_view.h"

#include "appearance/clipboard_app_theme.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_relative_time.h"
#include "history/clipboard_model_fixture.h"
#include "support/accessible_names.h"
#include "support/qstring_printer.h"
#include "platform/user_defaults.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

class HistoryKeyboardTest : public testing::ClipboardModelTest {
protected:
    // "note 0" … oldest first, so the last one is on top; the newest `pinned` are pinned.
    void open(int count, int pinned)
    {
        model = start();
        for (int index = 0; index < count; ++index) {
            const QString text = QStringLiteral("note %1").arg(index);
            model->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        }
        for (int index = 0; index < pinned; ++index)
            model->togglePin(model->items()[static_cast<size_t>(model->items().size() - 1 - index)]);
        view = std::make_unique<ClipboardView>(*model);
        view->resize(900, 600);
        view->show();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    ClipboardHistoryListView* list() const { return view->listView(); }

    // The record of the list's current row.
    QString currentText() const
    {
        const auto record = view->listModel()->recordAt(list()->currentIndex().row());
        return record ? record->preview.text() : QString();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(list(), key, modifiers);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Tab from the search field until the list has the focus; false when it never does.
    bool tabToTheList()
    {
        view->searchField()->setFocus(Qt::TabFocusReason);
        for (int stops = 0; stops < 20 && !list()->hasFocus(); ++stops) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        return list()->hasFocus();
    }

    std::unique_ptr<ClipboardModel> model;
    std::unique_ptr<ClipboardView> view;
};

TEST_F(HistoryKeyboardTest, TabReachesTheListAndTheKeysMoveTheSelectionOverRecordsOnly)
{
    open(30, 2);
    // The records in list order: two pinned, then the first batch of recent ones.
    QStringList order;
    for (const ClipboardView::Row& row : view->rows())
        order << row.item.preview;
    ASSERT_GE(order.size(), 20);
    ASSERT_TRUE(tabToTheList()) << "Tab never reaches the list";
    // It lands on the selection, the first record (a pinned one), never on a header.
    EXPECT_EQ(currentText(), order[0]);
    press(Qt::Key_Down);
    EXPECT_EQ(currentText(), order[1]);
    press(Qt::Key_Down); // over the gap and the RECENT header
    EXPECT_EQ(currentText(), order[2]);
    EXPECT_EQ(view->selectedItem()->preview, order[2]);
    ASSERT_TRUE(view->detailPreview()->item());
    EXPECT_EQ(view->detailPreview()->item()->preview, order[2]) << "the detail pane follows the current row";
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    press(Qt::Key_Up); // stays on the first record
    EXPECT_EQ(currentText(), order[0]);
    press(Qt::Key_End); // the last record, fetching every batch
    EXPECT_EQ(view->rows().size(), 30);
    EXPECT_EQ(currentText(), view->rows().last().item.preview);
    EXPECT_TRUE(list()->viewport()->rect().intersects(list()->visualRect(list()->currentIndex())));
    press(Qt::Key_Home);
    EXPECT_EQ(currentText(), order[0]);
    press(Qt::Key_PageDown);
    EXPECT_GT(order.indexOf(currentText()), 3) << "Page Down moves about a screenful";
    EXPECT_TRUE(list()->viewport()->rect().intersects(list()->visualRect(list()->currentIndex())));
    press(Qt::Key_PageUp);
    EXPECT_EQ(currentText(), order[0]);
    // Other keys are the window's: Escape and shortcuts are not taken by the list.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(list(), &escape);
    EXPECT_FALSE(escape.isAccepted());
}

// The window opens with the keys in its search field; Up and Down move the selection from
// there (as in the tray) and after a click on a row (which leaves the keys in the search
// field, or brings them to the list from elsewhere). The keys go to the focused control,
// as a user's do.
TEST_F(HistoryKeyboardTest, UpAndDownMoveTheSelectionFromTheSearchFieldAndAfterAClick)
{
    open(5, 0);
    QStringList order;
    for (const ClipboardView::Row& row : view->rows())
        order << row.item.preview;
    ASSERT_EQ(order.size(), 5);
    const auto pressToTheFocus = [](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
        QCoreApplication::processEvents();
    };
    const auto selected = [this] { return view->selectedItem() ? view->selectedItem()->preview.text() : QString(); };

    EXPECT_TRUE(view->searchField()->hasFocus()) << "the window opened without the keys in its search field";
    view->searchField()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(selected(), order[0]);
    pressToTheFocus(Qt::Key_Down);
    EXPECT_EQ(selected(), order[1]) << "Down in the search field did not move the selection";
    EXPECT_TRUE(list()->hasFocus()) << "the list did not take the keyboard";
    pressToTheFocus(Qt::Key_Down);
    EXPECT_EQ(selected(), order[2]);

    // A click on a row selects it (copying it back may move it) and leaves the keys in the
    // search field; Down goes on from the clicked row.
    view->searchField()->setFocus(Qt::MouseFocusReason);
    const auto clicked = view->rows()[3].item;
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(clicked.id).topLeft() + QPoint(60, 16));
    QCoreApplication::processEvents();
    order.clear();
    for (const ClipboardView::Row& row : view->rows())
        order << row.item.preview;
    const int at = order.indexOf(clicked.preview.text());
    ASSERT_GE(at, 0);
    ASSERT_LT(at, order.size() - 1);
    ASSERT_EQ(selected(), order[at]);
    ASSERT_TRUE(view->searchField()->hasFocus());
    pressToTheFocus(Qt::Key_Down);
    EXPECT_EQ(selected(), order[at + 1]) << "Down after a click did not move the selection";
    EXPECT_EQ(currentText(), order[at + 1]);
    // In the list itself it goes on as before.
    pressToTheFocus(Qt::Key_Up);
    EXPECT_EQ(selected(), order[at]);

    // Where the keys were elsewhere (a button), the click brings them to the list.
    auto* elsewhere = new QPushButton(u"elsewhere"_s, view.get());
    elsewhere->show();
    elsewhere->setFocus(Qt::MouseFocusReason);
    const auto other = view->rows()[1].item;
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(other.id).topLeft() + QPoint(60, 16));
    QCoreApplication::processEvents();
    EXPECT_TRUE(list()->hasFocus()) << "the keys stayed on the button";
}

TEST_F(HistoryKeyboardTest, ReturnCopiesDeleteDeletesCtrlPPinsAndTheMenuKeyOpensTheActions)
{
    open(5, 0);
    ASSERT_TRUE(tabToTheList());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(currentText(), "note 2");
    now_ = now_.addingSeconds(60); // a copy back makes the record the newest
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::clipboard()->text(), "note 2");
    // Copying moves the record to the top; the current row follows it.
    EXPECT_EQ(currentText(), "note 2");
    EXPECT_EQ(list()->currentIndex().row(), view->listModel()->rowOf(model->items().front().id));

    press(Qt::Key_Down);
    ASSERT_EQ(currentText(), "note 4");
    press(Qt::Key_Delete);
    EXPECT_EQ(model->items().size(), 4u);
    for (const ClipboardRecord& record : model->items())
        EXPECT_NE(record.preview, "note 4");
    EXPECT_EQ(currentText(), "note 3") << "the next record takes the deleted one's place";
    EXPECT_TRUE(list()->hasFocus());

    press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(view->selectedItem());
    EXPECT_EQ(view->selectedItem()->preview, "note 3");
    EXPECT_TRUE(view->selectedItem()->isPinned);
    EXPECT_EQ(currentText(), "note 3") << "the pinned record is still the current row";

    // The context-menu key arrives as a keyboard context-menu event.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), list()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(list(), &menuKey);
    auto* menu = view->findChild<QMenu*>(u"historyRowMenu"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"Copy", "Edit", "Unpin", "Delete"}));
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // (Looked at before events run: the offscreen platform may close a popup meanwhile.)
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    menu = view->findChild<QMenu*>(u"historyRowMenu"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

// The row menu offers Edit for a text, as the tray panel's does; the dialog opens over the
// window that asked, modal to it and in the stored theme, and saves a new copy.
TEST_F(HistoryKeyboardTest, TheRowMenuEditsATextInADialogOverTheWindowInTheStoredTheme)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Curated"));
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Cobalt Pulse"));
    open(3, 0);
    ASSERT_TRUE(tabToTheList());
    ASSERT_EQ(currentText(), "note 2");
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), list()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(list(), &menuKey);
    auto* menu = view->findChild<QMenu*>(u"historyRowMenu"_s);
    ASSERT_NE(menu, nullptr);
    QAction* edit = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Edit")
            edit = action;
    ASSERT_NE(edit, nullptr) << "no Edit in the row menu";
    edit->trigger();
    menu->close();

    auto* dialog = view->findChild<ClipboardEditCopyDialog*>(u"clipboard-edit-copy"_s);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 2000));
    EXPECT_EQ(dialog->parentWidget()->window(), view.get());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(view->frameGeometry().contains(dialog->geometry().center())) << "not over the window that asked";
    EXPECT_EQ(dialog->palette().color(QPalette::Highlight), ClipboardAppTheme(ClipboardAppTheme::cobalt).accent());
    EXPECT_EQ(dialog->palette().color(QPalette::Window).lightness() < 128,
              ClipboardAppTheme(ClipboardAppTheme::cobalt).base().lightness() < 128)
        << "the dialog is not dressed in the theme";
    EXPECT_EQ(dialog->editedText(), "note 2");

    dialog->editor()->setPlainText(QStringLiteral("note 2, edited"));
    dialog->saveButton()->click();
    ASSERT_EQ(model->items().size(), 4u);
    EXPECT_EQ(model->items().front().preview, "note 2, edited");
}

// Escape in the search field empties it (the whole history shows again); only the next
// Escape, in the empty field, goes on to what the window does with it.
TEST_F(HistoryKeyboardTest, EscapeInTheSearchFieldClearsItFirst)
{
    open(5, 0);
    int windowEscapes = 0;
    auto* windowEscape = new QShortcut(QKeySequence(Qt::Key_Escape), view.get());
    QObject::connect(windowEscape, &QShortcut::activated, view.get(), [&windowEscapes] { ++windowEscapes; });
    QLineEdit* search = view->searchField();
    search->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(search, QStringLiteral("note 3"));
    ASSERT_EQ(model->search(), "note 3");
    ASSERT_EQ(view->rows().size(), 1);

    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(model->search().isEmpty());
    EXPECT_EQ(view->rows().size(), 5);
    EXPECT_EQ(windowEscapes, 0) << "the window took the Escape that cleared the field";
    EXPECT_TRUE(search->hasFocus());

    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(windowEscapes, 1);
}

TEST_F(HistoryKeyboardTest, RowsAreNamedListItemsWhosePressCopiesAndHeadersAreNotRows)
{
    open(5, 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::List);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Clipboard History");
    QStringList items;
    QList<QAccessibleInterface*> rows;
    int others = 0;
    for (int index = 0; index < accessible->childCount(); ++index) {
        QAccessibleInterface* child = accessible->child(index);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(accessible->indexOfChild(child), index);
        if (child->role() == QAccessible::ListItem) {
            EXPECT_EQ(child->parent()->object(), list());
            items << child->text(QAccessible::Name);
            rows << child;
        } else {
            ++others;
        }
    }
    QStringList order;
    for (const ClipboardView::Row& row : view->rows())
        order << row.item.preview;
    EXPECT_EQ(items, order);
    EXPECT_EQ(items.size(), 5);
    EXPECT_EQ(others, 2) << "the two section headers, as themselves";
    // The RECENT header's "···" button is in the tree, named.
    const QStringList outline = testing::accessibleOutline(list());
    EXPECT_TRUE(outline.join('\n').contains(u"PushButton \"History actions\""_s) ||
                outline.join('\n').contains(u"ButtonMenu \"History actions\""_s))
        << outline.join('\n').toStdString();

    QAccessibleInterface* pinned = rows[0];
    const QString age = ClipboardRelativeTime::text(model->items().front().createdAt.toDateTime(), u"en"_s);
    EXPECT_EQ(pinned->text(QAccessible::Description), "Pinned, Text, " + age);
    EXPECT_EQ(rows[1]->text(QAccessible::Description), "Text, " + age);
    EXPECT_TRUE(pinned->state().selected) << "the first record is the selection";
    EXPECT_FALSE(rows[1]->state().selected);
    EXPECT_TRUE(rows[1]->state().focusable);
    EXPECT_FALSE(pinned->rect().isEmpty());

    QAccessibleActionInterface* actions = rows[2]->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(),
              QStringList({QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}));
    // (The clipboard may hold that text already, from an earlier test: the press's copy is
    // waited for, not the text.)
    QApplication::clipboard()->clear();
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), order[2], 3000);
    EXPECT_EQ(view->selectedItem()->preview, order[2]);

    // Nothing in the window is unnamed.
    EXPECT_EQ(testing::unnamedControls(view.get()), QStringList());
}

} // namespace
} // namespace kelmar
