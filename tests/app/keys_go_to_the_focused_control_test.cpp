// A key goes to the control that has the keyboard focus, wherever it sits: a focused
// button takes Return, Enter and Space, and a list never acts on its current row for a
// key meant for a control inside it (the history list's section header holds the
// "History actions" button). Checked over the screens whose containers handle keys of
// their own (the history window with its list and detail pane, the tray panel with its
// list, the detail panel, the Edit Copy dialog), for every control that can take the
// focus there.
#include "shared_history.h"
#include "app/clipboard_detail_panel.h"
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "appearance/clipboard_application_style.h"
#include "app/clipboard_unsaved_copies_question.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "history-views/clipboard_history_actions.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "support/focused_control_keys.h"
#include "translations/clipboard_l10n.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::checkKeysGoToTheFocusedControl;

class KeysGoToTheFocusedControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        platformStyle_ = QApplication::style()->name();
        // As the program does: the style makes a focused button take Return.
        QApplication::setStyle(new ClipboardApplicationStyle);
        ClipboardL10n::install();
        UserDefaults::standard().setBool(Settings::copySound.name, false);
        UserDefaults::standard().setBool(QStringLiteral("clipboard.onboarding.completed"), true);
        testing::emptySharedHistory();
        for (const char* text : {"Release checklist: build, sign, ship", "Meeting notes: Thursday", "Short note"})
            model.add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
    }

    void TearDown() override { QApplication::setStyle(platformStyle_); }

    // The history in order, with each item's pin.
    QStringList history() const
    {
        QStringList state;
        for (const ClipboardRecord& item : model.items())
            state.append(item.id.toString() + (item.isPinned ? QStringLiteral(" pinned") : QString()));
        return state;
    }

    ClipboardModel& model = ClipboardSharedModel::shared();

private:
    QString platformStyle_;
};

TEST_F(KeysGoToTheFocusedControl, InTheHistoryWindow)
{
    ClipboardMainContentServices services;
    services.makeSettingsSheet = [](ClipboardModel&, const QString&, auto, auto) -> QWidget* {
        auto* sheet = new QWidget;
        sheet->setFixedSize(300, 200);
        return sheet;
    };
    ClipboardMainContentView::setServices(services);
    // Closing a main window deletes it.
    QPointer<ClipboardMainWindow> window =
        new ClipboardMainWindow([this] { return new ClipboardMainContentView(model, nullptr); });
    window->resize(1100, 720);
    auto* root = static_cast<ClipboardMainContentView*>(window->centralWidget());
    ASSERT_NE(root->historyView(), nullptr);
    // A row chosen, so that the detail pane shows its controls.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ClipboardHistoryListView* list = root->historyView()->listView();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    auto* copyAgain = root->historyView()->detailPreview()->findChild<QAbstractButton*>(QStringLiteral("detailCopy"));
    ASSERT_NE(copyAgain, nullptr);
    ASSERT_TRUE(copyAgain->isVisibleTo(window));
    QAbstractButton* all = nullptr;
    for (auto* chip : root->historyView()->findChildren<QAbstractButton*>())
        if (chip->text() == QLatin1String("All"))
            all = chip;
    ASSERT_NE(all, nullptr);
    // After each press: no sheet, every item listed, a row chosen.
    const auto reset = [root, all, list, copyAgain] {
        root->dismissSettings();
        root->dismissAccount();
        all->click();
        if (!copyAgain->isVisible())
            QTest::keyClick(list, Qt::Key_Down);
    };
    const int pressed = checkKeysGoToTheFocusedControl(
        {QStringLiteral("history window"), window, reset, [this] { return history(); }});
    // The header's five, the five chips, History actions, and the detail pane's pin and copy.
    EXPECT_GE(pressed, 13);

    // As reported: with a row chosen in the list, Return on "History actions" opens its
    // menu; it copies nothing and leaves the order as it was.
    auto* actions = window->findChild<QAbstractButton*>(QStringLiteral("historyActions"));
    ASSERT_NE(actions, nullptr);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    actions->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), actions);
    const QStringList before = history();
    QApplication::clipboard()->setText(QStringLiteral("what the user copied last"));
    {
        testing::OpenedWindowCloser closer({window.data()});
        QTest::keyClick(actions, Qt::Key_Return);
        closer.closeAll();
        EXPECT_EQ(closer.menus(), 1);
    }
    EXPECT_EQ(history(), before);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("what the user copied last"));

    window->close();
    ClipboardMainContentView::setServices({});
}

TEST_F(KeysGoToTheFocusedControl, InTheTrayPanelAndTheDetailPanel)
{
    ClipboardMenuHistoryViewContract contract;
    contract.model = &model;
    contract.historyHeight = 360;
    contract.popoverHeight = 360 + 135;
    contract.openHistory = [] {};
    contract.showDetail = [](const ClipboardRecord&) {};
    contract.hideDetail = [] {};
    contract.pointerChanged = [](bool) {};
    contract.quit = [] {};
    // Each panel with its backdrop chooser closed, then open (a press of its gear opens or
    // closes it: it is put back after each press).
    for (const bool chooser : {false, true}) {
        ClipboardDetailPanel tray;
        auto* trayView = new ClipboardMenuHistoryView(contract);
        tray.setContent(trayView);
        tray.resize(416, 560);
        trayView->setShowingBackgroundSettings(chooser);
        EXPECT_GE(checkKeysGoToTheFocusedControl({chooser ? QStringLiteral("tray panel's backdrop chooser") : QStringLiteral("tray panel"),
                                                  &tray, [trayView, chooser] { trayView->setShowingBackgroundSettings(chooser); },
                                                  [this] { return history(); }}),
                  3);
        tray.hide();

        ClipboardDetailPanel detail;
        auto* detailView = new ClipboardItemDetailView(model, model.items().front(), 480, [](bool) {});
        detail.setContent(detailView);
        detail.resize(400, 480);
        detailView->setShowingBackgroundSettings(chooser);
        EXPECT_GE(checkKeysGoToTheFocusedControl({chooser ? QStringLiteral("detail panel's backdrop chooser") : QStringLiteral("detail panel"),
                                                  &detail, [detailView, chooser] { detailView->setShowingBackgroundSettings(chooser); },
                                                  [this] { return history(); }}),
                  2);
    }
}

// The program's questions: Return presses the button the focus ring is on, the
// destructive choice too (Tab brings the ring there); as a question opens, the focus and
// Return are on its safe default, Cancel. Space presses the focused button as well.
TEST_F(KeysGoToTheFocusedControl, InTheQuestionsReturnPressesTheFocusedButton)
{
    QWidget owner;
    owner.resize(600, 500);
    owner.show();
    struct Question {
        const char* name;
        const char* destructive;
        std::function<QMessageBox*(int* answered)> open;
    };
    const Question questions[] = {
        {"Clear All", "Clear All",
         [&](int* answered) {
             QMessageBox* box = makeClearAllConfirmation(model, &owner);
             box->setAttribute(Qt::WA_DeleteOnClose);
             QObject::connect(&model, &ClipboardModel::itemsChanged, box, [answered] { *answered = 1; });
             return box;
         }},
        {"Quit with an unsaved copy", "Quit Anyway",
         [](int* answered) { return makeUnsavedCopiesQuestion(1, ClipboardModel::SaveWait::diskFull, [answered] { *answered = 1; }); }},
    };
    struct Press {
        const char* name;
        bool tabToDestructive;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool destroys;
    };
    const Press presses[] = {{"Return as it opens", false, Qt::Key_Return, Qt::NoModifier, false},
                             {"Enter as it opens", false, Qt::Key_Enter, Qt::KeypadModifier, false},
                             {"Tab, Return", true, Qt::Key_Return, Qt::NoModifier, true},
                             {"Tab, Enter", true, Qt::Key_Enter, Qt::KeypadModifier, true},
                             {"Tab, Space", true, Qt::Key_Space, Qt::NoModifier, true}};
    for (const Question& question : questions)
        for (const Press& press : presses) {
            SCOPED_TRACE(std::string(question.name) + ", " + press.name);
            int destroyed = 0;
            QPointer<QMessageBox> box = question.open(&destroyed);
            box->open();
            box->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            QAbstractButton* destructive = nullptr;
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QLatin1String(question.destructive))
                    destructive = button;
            ASSERT_NE(destructive, nullptr);
            EXPECT_EQ(QApplication::focusWidget(), box->defaultButton()) << "the question opens on its safe default";
            if (press.tabToDestructive) {
                for (int tab = 0; tab < 4 && QApplication::focusWidget() != destructive; ++tab)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget(), destructive);
            }
            QTest::keyClick(QApplication::focusWidget(), press.key, press.modifiers);
            EXPECT_TRUE(QTest::qWaitFor([&box] { return !box || !box->isVisible(); }, 5000)) << "the question stayed";
            EXPECT_EQ(destroyed, press.destroys ? 1 : 0);
            delete box.data();
            for (const char* text : {"Release checklist: build, sign, ship", "Meeting notes: Thursday", "Short note"})
                model.add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
        }
}

TEST_F(KeysGoToTheFocusedControl, InTheEditCopyDialog)
{
    QWidget owner;
    owner.resize(600, 500);
    owner.show();
    // A store of this test's own: the shared one outlives the homes and keyrings of earlier
    // tests, and an item whose content cannot be read opens no editor.
    ClipboardModel store;
    store.add(ClipboardKind::text, QStringLiteral("A note to edit"), QByteArray("A note to edit"), QStringLiteral("txt"));
    QPointer<ClipboardEditCopyDialog> dialog = ClipboardEditCopyDialog::openFor(store, store.items().front(), &owner);
    ASSERT_TRUE(dialog) << store.message().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Its own buttons close it: it opens again after each press.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(checkKeysGoToTheFocusedControl({QStringLiteral("Edit Copy dialog"), dialog,
                                              [&dialog] {
                                                  if (!dialog->isVisible())
                                                      dialog->open();
                                              },
                                              {}}),
              2);
    delete dialog;
}

} // namespace
} // namespace kelmar
