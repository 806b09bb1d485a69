// Pictures of the tray panel and its detail panel for a person to look at, at rest and
// while rows move (a row under the pointer, a copy, a new copy coming in, one leaving), in Native
// Light, Native Dark, a curated theme and Arabic: set KELMAR_TRAY_SNAPSHOTS to a folder.
#include "shared_history.h"
#include "app/clipboard_activation_policy.h"
#include "app/clipboard_app_delegate.h"
#include "app/clipboard_detail_panel.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_status_item.h"
#include "translations/clipboard_l10n.h"
#include "history-views/clipboard_history_row_motion.h"
#include "history-views/clipboard_item_detail_view.h"
#include "widgets/clipboard_list_motion.h"
#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "platform/localized_text.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(TraySnapshots, PanelsAtRestAndMovingInFourLooks)
{
    const QString folder = qEnvironmentVariable("KELMAR_TRAY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_TRAY_SNAPSHOTS is not set";
    // Badges and the copied pill read their texts through the program's translator.
    ClipboardL10n::install();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(Settings::copySound.name, false);
    ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::regular);
    ClipboardModel& model = testing::emptySharedHistory();
    for (const char* text : {"https://example.com/quarterly/report?id=42", "git status --short && git log --oneline -5",
                             "Meeting notes: the quarterly review moves to Thursday; bring the draft summary",
                             "Short note", "Invoice 2026-114: 3 × 40 h at the agreed rate",
                             "Release checklist: build, sign, ship"})
        model.add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
    model.togglePin(model.items()[3]);

    struct Look {
        const char* name;
        const char* mode;
        const char* curated;
        const char* language;
    };
    int copies = 0;
    for (const Look& look : {Look{"native-light", "Native Light", "", "en"}, Look{"native-dark", "Native Dark", "", "en"},
                             Look{"curated", "Curated", "Crimson Rose", "en"},
                             Look{"arabic", "Native Light", "", "ar"}}) {
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromUtf8(look.mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromUtf8(look.curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        ClipboardAppServices services;
        services.applyLaunchPreferences = [] {};
        services.checkForAppUpdateIfDue = []() -> QCoro::Task<void> { co_return; };
        services.receiveAccountCallback = [](QString) -> QCoro::Task<void> { co_return; };
        auto delegate = std::make_unique<ClipboardAppDelegate>(std::move(services), ClipboardLaunchOptions::parse({}));
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        delegate->toggleClipboardPopover(delegate->statusItem());
        ClipboardDetailPanel* panel = delegate->popover()->panel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        // The pointer over the panel, so that it stays open.
        QCursor::setPos(panel->geometry().center());
        auto* host = qobject_cast<ClipboardMenuHistoryHost*>(panel->content());
        auto* view = qobject_cast<ClipboardMenuHistoryView*>(host->view());
        ASSERT_TRUE(view);
        const auto save = [&](QWidget* window, const char* what) {
            EXPECT_TRUE(window->grab().save(
                QStringLiteral("%1/tray-%2-%3.png").arg(folder, QString::fromUtf8(look.name), QString::fromUtf8(what))));
        };
        ClipboardMenuHistoryListView* list = view->listView();
        const auto atRest = [list] { return !list->listMotion()->isMoving() && !list->rowMotion()->isMoving(); };
        ASSERT_TRUE(QTest::qWaitFor(atRest, 3000));
        save(panel, "rest");

        // The pointer on the second record: mid-way, then at rest.
        const ClipboardRecord& pointed = model.items()[1];
        QWidget* viewport = view->listView()->viewport();
        const QPoint at = view->partRect(pointed.id, ClipboardMenuHistoryView::Part::leading).center();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QTest::qWait(60);
        save(panel, "hover-moving");
        ASSERT_TRUE(QTest::qWaitFor(atRest, 3000));
        save(panel, "hover-rest");

        // A copy back: the pill growing in, then shown.
        view->copy(model.items()[2]);
        QTest::qWait(70);
        save(panel, "copied-moving");
        ASSERT_TRUE(QTest::qWaitFor(atRest, 3000));
        save(panel, "copied-rest");

        // A new copy coming in from above while the others slide down.
        const QString text = QStringLiteral("A new copy %1 arrives at the top of the list").arg(++copies);
        model.add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        QTest::qWait(90);
        save(panel, "incoming-moving");
        ASSERT_TRUE(QTest::qWaitFor(atRest, 3000));
        save(panel, "incoming-rest");

        // A deleted copy leaving its place toward the top as it fades, the others closing up.
        model.remove(model.items()[4]);
        QTest::qWait(90);
        save(panel, "leaving-moving");
        ASSERT_TRUE(QTest::qWaitFor(atRest, 3000));
        save(panel, "leaving-rest");

        // Closed and opened again: the kept list, its rows drawn from their kept pictures.
        delegate->closeLinkedPanels();
        delegate->toggleClipboardPopover(delegate->statusItem());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        QCursor::setPos(panel->geometry().center());
        ASSERT_TRUE(QTest::qWaitFor(atRest, 3000));
        save(panel, "reopened");

        // The detail panel beside it.
        delegate->showClipboardDetail(model.items()[0]);
        ASSERT_TRUE(delegate->detailWindow());
        EXPECT_TRUE(panel->isVisible());
        ClipboardDetailPanel* detail = delegate->detailWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(detail));
        // Its text is read in the background.
        ASSERT_TRUE(QTest::qWaitFor(
            [detail] {
                const auto* shown = qobject_cast<ClipboardItemDetailView*>(detail->content());
                return shown && shown->isVisible() && shown->hasFullText();
            },
            3000));
        save(detail, "detail");
        delegate->closeLinkedPanels();
        delegate.reset();
        QCoreApplication::processEvents();
    }
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
    installInterfaceTranslator(nullptr);
}

} // namespace
} // namespace kelmar
