// Every way of copying an item back to the clipboard follows one rule: an item whose saved
// content cannot be read is not copied (not even its preview), the clipboard keeps what
// it held, the item keeps its time, and the place the copy was asked from says why. The
// same way with a readable item copies it, so that each row of the table is known to
// reach the clipboard at all.
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_menu_history_list_model.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model_fixture.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_painted_list.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// These are the exact words the model and every view must show for a refused copy. Every check
// compares whole strings, so this text and the views' text must change together.
const QString couldNotCopy =
    u"Could not copy this item back to the clipboard because its saved content could not be read."_s;

// Chooses the action of the menu with this text among the menus a view opened.
bool chooseMenuItem(QWidget& owner, const QString& text)
{
    // Looks through every menu the owner has as a child, not only the one just opened, and
    // triggers the first action with that text. Closing its menu keeps it from staying open over
    // the next step. Returns false when no menu has such an action.
    for (QMenu* menu : owner.findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                action->trigger();
                menu->close();
                return true;
            }
    return false;
}

// One way of copying an item back, through the real view: does it to `record` and returns
// what the view shows about a refused copy (empty when it shows nothing).
using CopyPath = std::function<QString(ClipboardModel& model, const ClipboardRecord& record)>;

// One row of the copy table. The name goes into the trace of each failure, and copy performs the
// way on a given record.
struct PathCase {
    const char* name;
    CopyPath copy;
    // The text that reaches the clipboard from a readable item ("Rich text" is rich text).
    bool plainTextOnly = false;
};

// Makes the record the window's selection, as the keyboard does (the list's current row).
void selectInWindow(ClipboardView& view, const QUuid& id)
{
    // Focus comes first so the keys reach the list. Home makes the first record current, then Down
    // moves at most ten rows until the record is selected.
    view.listView()->setFocus();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(view.listView(), key);
        QCoreApplication::processEvents();
    };
    // The shown selection (the first record until one is chosen).
    const auto selected = [&] { return view.selectedItem() ? view.selectedItem()->id : QUuid(); };
    press(Qt::Key_Home);
    for (int step = 0; step < 10 && selected() != id; ++step)
        press(Qt::Key_Down);
    // An ASSERT here ends only this helper, not the test that called it.
    ASSERT_EQ(selected(), id);
}

// The history window, with the record's row in view.
QString inWindow(ClipboardModel& model, const ClipboardRecord& record,
                 const std::function<void(ClipboardView&, const QRect& row)>& act)
{
    // Each way builds its own window over the same model, so the footer read at the end can only
    // come from this way.
    ClipboardView view(model);
    view.resize(720, 640);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The row must be laid out in the 720 by 640 window, since the mouse ways click inside this
    // rectangle.
    const QRect row = view.listView()->rowRect(record.id);
    EXPECT_FALSE(row.isEmpty());
    act(view, row);
    // Lets the copy and the footer update finish before the footer is read. The answer is reduced
    // to the refusal message or empty, so any other footer text counts as nothing said.
    QCoreApplication::processEvents();
    // The footer speaks of the copy unless it was copied.
    return view.footerStatusText() == couldNotCopy ? couldNotCopy : QString();
}

// The tray panel; `singleClick` chooses how its rows copy.
QString inTray(ClipboardModel& model, const ClipboardRecord& record, bool singleClick,
               const std::function<void(ClipboardMenuHistoryView&, const ClipboardRecord&)>& act)
{
    // The mode is written before the panel is built, and on every call, so each tray way runs in
    // the mode it names rather than one a previous way left behind.
    Settings::write(UserDefaults::standard(), Settings::dockCopyActivation,
                    singleClick ? u"Single-click"_s : u"Double-click"_s);
    ClipboardMenuHistoryViewContract contract;
    contract.model = &model;
    contract.historyHeight = 365;
    contract.popoverHeight = 500;
    // The detail callbacks do nothing, so a tray way cannot open the detail panel while it is
    // being tested.
    contract.showDetail = [](const ClipboardRecord&) {};
    contract.hideDetail = [] {};
    ClipboardMenuHistoryView view(contract);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    act(view, record);
    QCoreApplication::processEvents();
    // A refused copy must also leave no copied mark on any row.
    if (model.message() == couldNotCopy) {
        EXPECT_FALSE(view.copiedID()) << "no copied mark for what is not on the clipboard";
    }
    // The status line says it, cut to the line (its tooltip holds it whole).
    const QString status = view.statusText();
    // The status line may be cut short with an ellipsis (U+2026). It still counts when the text
    // before the ellipsis begins the message, as "Could not copy this…" does.
    const bool said = status == couldNotCopy || (status.endsWith(QChar(0x2026)) && couldNotCopy.startsWith(status.chopped(1)));
    // Counts as said only when the panel's recorded refusal is the message and its status line
    // shows it too. Otherwise it returns empty, which the test reads as nothing said.
    return view.copyRefusal().value_or(QString()) == couldNotCopy && said ? couldNotCopy : QString();
}

QPoint trayRowPoint(const ClipboardMenuHistoryView& view, const QUuid& id)
{
    // The centre of the row's leading part, a point on the row itself rather than on its actions
    // button, which has its own part.
    const QRect rect = view.partRect(id, ClipboardMenuHistoryView::Part::leading);
    EXPECT_FALSE(rect.isEmpty());
    return rect.center();
}

// The detail panel beside the tray panel.
QString inDetailPanel(ClipboardModel& model, const ClipboardRecord& record,
                      const std::function<void(ClipboardItemDetailView&)>& act)
{
    // The panel is 420 wide. For records that are not images, the way waits up to 20 seconds for
    // the full text, so the act runs only after it has arrived. The refusal label, when visible,
    // is what this place says.
    ClipboardItemDetailView view(model, record, 420);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    if (record.kind != ClipboardKind::image) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.hasFullText(); }, 20000));
    }
    act(view);
    QCoreApplication::processEvents();
    return view.refusalLabel()->isVisible() ? view.refusalLabel()->text() : QString();
}

// Every way a row can be copied back. The third field marks the two plain-text ways, whose copy
// must carry no rich text.
const PathCase copyPaths[] = {
    {"window: a click on the row",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inWindow(model, record, [](ClipboardView& view, const QRect& row) {
             QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(60, 16));
         });
     }},
    {"window: Return on the row",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inWindow(model, record, [&record](ClipboardView& view, const QRect&) {
             // Return acts on the current row, so the record is selected first.
             selectInWindow(view, record.id);
             QTest::keyClick(view.listView(), Qt::Key_Return);
         });
     }},
    {"window: Copy in the row's menu",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inWindow(model, record, [](ClipboardView& view, const QRect& row) {
             // The menu is opened by sending the event directly, as a right click at the row's
             // centre would. Its Copy item is then found among the list's child menus.
             QContextMenuEvent menu(QContextMenuEvent::Mouse, row.center(),
                                    view.listView()->viewport()->mapToGlobal(row.center()));
             QCoreApplication::sendEvent(view.listView()->viewport(), &menu);
             EXPECT_TRUE(chooseMenuItem(*view.listView(), u"Copy"_s));
         });
     }},
    {"window: Ctrl+number",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inWindow(model, record, [&record](ClipboardView& view, const QRect&) {
             // Presses Ctrl with the digit of the row's shortcut index, for example Ctrl+2 for
             // index 2. The window is made active first.
             const auto rows = view.rows();
             const auto found = std::find_if(rows.begin(), rows.end(),
                                             [&](const auto& row) { return row.item.id == record.id; });
             ASSERT_NE(found, rows.end());
             ASSERT_TRUE(found->shortcutIndex);
             QApplication::setActiveWindow(&view);
             ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
             QTest::keyClick(&view, Qt::Key(Qt::Key_0 + *found->shortcutIndex), Qt::ControlModifier);
         });
     }},
    {"window: the detail pane's Copy Again",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inWindow(model, record, [&record](ClipboardView& view, const QRect&) {
             selectInWindow(view, record.id);
             ClipboardDetailPreview* detail = view.detailPreview();
             QTest::mouseClick(detail->copyButton(), Qt::LeftButton);
             // For a refused copy, the button must not show copied while the clipboard still holds
             // the old text.
             EXPECT_FALSE(detail->isCopied() && QApplication::clipboard()->text() == u"held before"_s);
         });
     }},
    {"window: Ctrl+C in the detail pane without a selection",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inWindow(model, record, [&record](ClipboardView& view, const QRect&) {
             selectInWindow(view, record.id);
             // Calls the pane's copy shortcut directly, standing for Ctrl+C with no text selected.
             view.detailPreview()->copyShortcut();
         });
     }},
    {"tray: a click on the row (single-click mode)",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inTray(model, record, true, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             // A single click copies here because inTray wrote the single-click mode for this way.
             QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {}, trayRowPoint(view, shown.id));
         });
     }},
    {"tray: a double click on the row",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inTray(model, record, false, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             QTest::mouseDClick(view.listView()->viewport(), Qt::LeftButton, {}, trayRowPoint(view, shown.id));
         });
     }},
    {"tray: Return on the row",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inTray(model, record, false, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             // rowOf gives a negative row when the record is not in the tray list, which the
             // assertion catches.
             const int row = view.listModel()->rowOf(shown.id);
             ASSERT_GE(row, 0);
             view.listView()->setFocus();
             view.listView()->setCurrentIndex(view.listModel()->index(row));
             QTest::keyClick(view.listView(), Qt::Key_Return);
         });
     }},
    {"tray: Copy in the row's menu",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inTray(model, record, false, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             // Opens the row's actions menu directly, then chooses from among the panel's child
             // menus.
             view.actionsMenu(shown);
             EXPECT_TRUE(chooseMenuItem(view, u"Copy"_s));
         });
     }},
    {"tray: Copy as Plain Text in the row's menu",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inTray(model, record, false, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             view.actionsMenu(shown);
             EXPECT_TRUE(chooseMenuItem(view, u"Copy as Plain Text"_s));
         });
     },
     true},
    {"tray: Copy as Plain Text in the row's context menu",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inTray(model, record, false, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             const QPoint at = trayRowPoint(view, shown.id);
             QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.listView()->viewport()->mapToGlobal(at));
             QCoreApplication::sendEvent(view.listView()->viewport(), &menu);
             EXPECT_TRUE(chooseMenuItem(view, u"Copy as Plain Text"_s));
         });
     },
     true},
    {"detail panel: Copy to Clipboard",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inDetailPanel(model, record, [](ClipboardItemDetailView& view) {
             QTest::mouseClick(view.copyButton(), Qt::LeftButton);
         });
     }},
    {"detail panel: a click in the text",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return inDetailPanel(model, record, [](ClipboardItemDetailView& view) {
             QTest::mouseClick(view.textArea()->viewport(), Qt::LeftButton, {}, QPoint(30, 20));
         });
     }},
};

// Uses the fixture's renewHome, record, writeIndex, path and start to build a store on disk and
// load it.
class CopyBackPathsTest : public testing::ClipboardModelTest {};

TEST_F(CopyBackPathsTest, AnItemWhoseContentCannotBeReadIsCopiedByNoPath)
{
    // A minimal RTF document whose plain text is "Rich text", shared by both rich records.
    const QByteArray rtf = "{\\rtf1\\ansi Rich text}";
    for (const PathCase& way : copyPaths) {
        // Rich text, whose plain text is read from its content like every other copy.
        for (const ClipboardKind kind : {ClipboardKind::text, ClipboardKind::richText}) {
            SCOPED_TRACE(std::string(way.name) + (kind == ClipboardKind::text ? ", text" : ", rich text"));
            // A fresh home for every way and kind, so records written for one run do not reach the
            // next.
            renewHome();
            const bool rich = kind == ClipboardKind::richText;
            const ClipboardRecord readable =
                record(kind, rich ? u"Rich text"_s : u"readable"_s, 90, false, rich ? rtf : QByteArray("readable"));
            const ClipboardRecord gone =
                record(kind, u"the preview of a secret"_s, 60, false, rich ? rtf : QByteArray("a secret"));
            // Both records go into the index, then the unreadable one loses its data file, so its
            // preview survives while its content cannot be read.
            writeIndex({gone, readable});
            ASSERT_TRUE(QFile::remove(path(*gone.dataFile)));
            auto model = start();
            ASSERT_EQ(model->items().size(), 2u);
            // A known clipboard text and the capture's last change, both taken before the copy,
            // show afterwards that the refusal changed neither.
            QApplication::clipboard()->setText(u"held before"_s);
            const qint64 changeBefore = model->capture().lastChange();

            // A copy: the store reorders its records as it copies them back.
            const ClipboardRecord target = model->items().front();
            // The first item is the unreadable one. The checks below require that it stays first
            // and keeps its creation time, so nothing was reordered as a copy would.
            const QString shown = way.copy(*model, target);
            EXPECT_EQ(QApplication::clipboard()->text(), u"held before"_s);
            EXPECT_EQ(model->message(), couldNotCopy);
            EXPECT_EQ(shown, couldNotCopy) << "the place the copy was asked from says why";
            ASSERT_EQ(model->items().front().id, gone.id);
            EXPECT_EQ(model->items().front().createdAt, gone.createdAt);
            EXPECT_EQ(model->capture().lastChange(), changeBefore);

            // The same way copies a readable item.
            const ClipboardRecord copied = *std::find_if(model->items().begin(), model->items().end(),
                                                         [&](const auto& item) { return item.id == readable.id; });
            // The readable item is copied by the same way with nothing said. For rich text, the
            // clipboard's plain text is the RTF's text, and the plain-text ways must offer no
            // text/rtf format.
            EXPECT_TRUE(way.copy(*model, copied).isEmpty());
            EXPECT_EQ(QApplication::clipboard()->text(), rich ? u"Rich text"_s : u"readable"_s);
            if (way.plainTextOnly) {
                EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(u"text/rtf"_s));
            }
        }
    }
}

// Editing an item starts from the text a copy back gives, by the same rule: an item whose
// saved content cannot be read opens no editor (its preview would pass for its whole text
// and be saved as a new copy), and the place Edit was asked from says why, as for a copy.
// Every way into Edit: the history window's row menu (mouse, menu key, Shift+F10, the
// screen reader's action) and the tray panel's (its button, the mouse, the keys).

// The editor opened by a way into Edit (none when none opened), answered and closed.
std::optional<QString> takeEditor(QWidget& owner)
{
    // Queued work runs first so an editor it opens exists. The first visible editor gives its text
    // and is rejected, so no editor stays open for the next way; hidden editors are skipped.
    QCoreApplication::processEvents();
    const auto dialogs = owner.findChildren<ClipboardEditCopyDialog*>();
    for (ClipboardEditCopyDialog* dialog : dialogs)
        if (dialog->isVisible()) {
            const QString text = dialog->editedText();
            dialog->reject();
            QCoreApplication::processEvents();
            return text;
        }
    return std::nullopt;
}

// Opens a row's menu in a painted list through its screen-reader action.
void showMenuByAccessibleAction(ClipboardPaintedListView& list, int row)
{
    // The row's accessible interface must offer the show-menu action. Doing that action opens the
    // row's menu as a screen reader would.
    QAccessibleInterface* accessibleRow = list.rowAccessible(row);
    ASSERT_TRUE(accessibleRow);
    QAccessibleActionInterface* actions = accessibleRow->actionInterface();
    ASSERT_TRUE(actions);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QCoreApplication::processEvents();
}

// One way into Edit, through the real view: asks to edit `record` and returns what the
// view said about a refusal (empty when nothing) and the text of the editor that opened.
struct EditOutcome {
    // said is the refusal text the place showed. editor is the text of the editor that opened, or
    // none when no editor opened.
    QString said;
    std::optional<QString> editor;
};
using EditPath = std::function<EditOutcome(ClipboardModel& model, const ClipboardRecord& record)>;

struct EditPathCase {
    const char* name;
    EditPath edit;
};

EditOutcome editInWindow(ClipboardModel& model, const ClipboardRecord& record,
                         const std::function<void(ClipboardView&, const QRect& row)>& openMenu)
{
    EditOutcome outcome;
    // The editor text is caught inside the act and copied out, since inWindow returns only what
    // the footer said.
    std::optional<QString> editor;
    outcome.said = inWindow(model, record, [&](ClipboardView& view, const QRect& row) {
        // The record is made current first, because the keyboard and screen-reader ways open the
        // menu of the current row.
        selectInWindow(view, record.id);
        openMenu(view, row);
        EXPECT_TRUE(chooseMenuItem(*view.listView(), u"Edit"_s));
        editor = takeEditor(view);
    });
    outcome.editor = editor;
    return outcome;
}

EditOutcome editInTray(ClipboardModel& model, const ClipboardRecord& record,
                       const std::function<void(ClipboardMenuHistoryView&, const ClipboardRecord&)>& openMenu)
{
    EditOutcome outcome;
    std::optional<QString> editor;
    // Edits in the tray always run in double-click mode.
    outcome.said = inTray(model, record, false, [&](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
        openMenu(view, shown);
        EXPECT_TRUE(chooseMenuItem(view, u"Edit"_s));
        editor = takeEditor(view);
    });
    outcome.editor = editor;
    return outcome;
}

void focusTrayRow(ClipboardMenuHistoryView& view, const QUuid& id)
{
    // The keyboard ways act on the current row, so the row gets focus and becomes current first.
    const int row = view.listModel()->rowOf(id);
    ASSERT_GE(row, 0);
    view.listView()->setFocus();
    view.listView()->setCurrentIndex(view.listModel()->index(row));
}

const EditPathCase editPaths[] = {
    {"window: the row's menu, by the mouse",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInWindow(model, record, [](ClipboardView& view, const QRect& row) {
             QContextMenuEvent menu(QContextMenuEvent::Mouse, row.center(),
                                    view.listView()->viewport()->mapToGlobal(row.center()));
             QCoreApplication::sendEvent(view.listView()->viewport(), &menu);
         });
     }},
    {"window: the row's menu, by the menu key",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInWindow(model, record, [](ClipboardView& view, const QRect& row) {
             // A keyboard-kind event, as the menu key sends, still placed at the row's centre.
             QContextMenuEvent menu(QContextMenuEvent::Keyboard, row.center(),
                                    view.listView()->viewport()->mapToGlobal(row.center()));
             QCoreApplication::sendEvent(view.listView()->viewport(), &menu);
         });
     }},
    {"window: the row's menu, by Shift+F10",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInWindow(model, record, [](ClipboardView& view, const QRect&) {
             // Shift+F10 goes to the list itself, so the row made current by selectInWindow is the
             // one whose menu is asked for.
             QTest::keyClick(view.listView(), Qt::Key_F10, Qt::ShiftModifier);
         });
     }},
    {"window: the row's menu, by the screen reader's action",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInWindow(model, record, [](ClipboardView& view, const QRect&) {
             showMenuByAccessibleAction(*view.listView(), view.listView()->currentIndex().row());
         });
     }},
    {"tray: the row's actions button",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInTray(model, record, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             // Press and release at the centre of the row's actions button, the part that opens
             // its menu.
             const QRect button = view.partRect(shown.id, ClipboardMenuHistoryView::Part::menu);
             ASSERT_FALSE(button.isEmpty());
             QTest::mousePress(view.listView()->viewport(), Qt::LeftButton, {}, button.center());
             QTest::mouseRelease(view.listView()->viewport(), Qt::LeftButton, {}, button.center());
         });
     }},
    {"tray: the row's menu, by the mouse",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInTray(model, record, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             const QPoint at = trayRowPoint(view, shown.id);
             QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.listView()->viewport()->mapToGlobal(at));
             QCoreApplication::sendEvent(view.listView()->viewport(), &menu);
         });
     }},
    {"tray: the row's menu, by the menu key",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInTray(model, record, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             focusTrayRow(view, shown.id);
             const QPoint at = trayRowPoint(view, shown.id);
             QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, view.listView()->viewport()->mapToGlobal(at));
             QCoreApplication::sendEvent(view.listView()->viewport(), &menu);
         });
     }},
    {"tray: the row's menu, by Shift+F10",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInTray(model, record, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             focusTrayRow(view, shown.id);
             QTest::keyClick(view.listView(), Qt::Key_F10, Qt::ShiftModifier);
         });
     }},
    {"tray: the row's menu, by the screen reader's action",
     [](ClipboardModel& model, const ClipboardRecord& record) {
         return editInTray(model, record, [](ClipboardMenuHistoryView& view, const ClipboardRecord& shown) {
             showMenuByAccessibleAction(*view.listView(), view.listModel()->rowOf(shown.id));
         });
     }},
};

TEST_F(CopyBackPathsTest, AnItemWhoseContentCannotBeReadIsEditedByNoPath)
{
    const QByteArray rtf = "{\\rtf1\\ansi Rich text}";
    for (const EditPathCase& way : editPaths) {
        for (const ClipboardKind kind : {ClipboardKind::text, ClipboardKind::richText}) {
            SCOPED_TRACE(std::string(way.name) + (kind == ClipboardKind::text ? ", text" : ", rich text"));
            renewHome();
            const bool rich = kind == ClipboardKind::richText;
            // The whole text is longer than its one-line preview.
            const ClipboardRecord readable = record(kind, u"Rich text"_s, 90, false,
                                                    rich ? rtf : QByteArray("readable\nin two lines"));
            const ClipboardRecord gone =
                record(kind, u"the preview of a secret"_s, 60, false, rich ? rtf : QByteArray("a secret"));
            writeIndex({gone, readable});
            ASSERT_TRUE(QFile::remove(path(*gone.dataFile)));
            auto model = start();
            ASSERT_EQ(model->items().size(), 2u);

            // The first item is the unreadable one: no editor may open, the refusal must be said,
            // and no new item may be saved.
            const EditOutcome refused = way.edit(*model, model->items().front());
            EXPECT_EQ(refused.editor, std::nullopt) << "no editor on the preview";
            EXPECT_EQ(model->message(), couldNotCopy);
            EXPECT_EQ(refused.said, couldNotCopy) << "the place Edit was asked from says why";
            EXPECT_EQ(model->items().size(), 2u);

            // The last item must be the readable one, and its editor must open with its whole
            // content.
            const ClipboardRecord shown = model->items().back();
            ASSERT_EQ(shown.id, readable.id);
            const EditOutcome opened = way.edit(*model, shown);
            EXPECT_EQ(opened.editor, rich ? u"Rich text"_s : u"readable\nin two lines"_s);
        }
    }
}

} // namespace
} // namespace kelmar
