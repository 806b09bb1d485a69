// Pictures for a person to look at, of where the keyboard is: the tray panel just opened
// (its search field has the keys), after Down (the first row's focus ring), the history
// window just opened and after Down from its search field (the selection moved, the
// list's focus ring), and Settings opened over it (the sheet has the keys), in Native
// Light, Native Dark, a curated theme and Arabic: set KELMAR_FOCUS_SNAPSHOTS to a folder.
#include "shared_history.h"
#include "app/clipboard_activation_policy.h"
#include "app/clipboard_app_delegate.h"
#include "app/clipboard_detail_panel.h"
#include "app/clipboard_header_bar.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "app/clipboard_status_item.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "platform/user_defaults.h"
#include "support/settled_surface.h"
#include "translations/clipboard_l10n.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(KeyboardFocusSnapshots, WhereTheKeysAreInFourLooks)
{
    const QString folder = qEnvironmentVariable("KELMAR_FOCUS_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_FOCUS_SNAPSHOTS is not set";
    ClipboardL10n::install();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(Settings::copySound.name, false);
    defaults.setBool(QStringLiteral("clipboard.onboarding.completed"), true);
    defaults.setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Crimson Rose"));
    ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::regular);
    // The shared history is emptied and filled with four texts, so each list has a first row for
    // Down to reach.
    ClipboardModel& model = testing::emptySharedHistory();
    for (const char* text : {"https://example.com/quarterly/report?id=42", "Meeting notes: the review moves to Thursday",
                             "Short note", "Release checklist: build, sign, ship"})
        model.add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
    // Settings as a simple sheet with a field and Done: what matters is where the keys are.
    ClipboardMainContentServices services;
    // The factory ignores its arguments. The sheet paints its own background at a fixed size, so
    // in the picture it stands clearly over the window behind it.
    services.makeSettingsSheet = [](ClipboardModel&, const QString&, auto, auto) -> QWidget* {
        auto* sheet = new QWidget;
        sheet->setAutoFillBackground(true);
        sheet->setFixedSize(520, 360);
        auto* layout = new QVBoxLayout(sheet);
        layout->addWidget(new QLineEdit(sheet));
        layout->addWidget(new QPushButton(QStringLiteral("Done"), sheet));
        layout->addStretch(1);
        return sheet;
    };
    ClipboardMainContentView::setServices(services);

    struct Look {
        const char* name;
        const char* mode;
        const char* language;
    };
    for (const Look& look : {Look{"native-light", "Native Light", "en"}, Look{"native-dark", "Native Dark", "en"},
                             Look{"curated", "Curated", "en"}, Look{"arabic", "Native Light", "ar"}}) {
        // The mode and language are stored before this look's delegate and history window are
        // made, so both are built in the new look. With mode "Curated", the curated name stored
        // above applies.
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromUtf8(look.mode));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        // A failed settle is only an EXPECT, so the picture is still saved. The message names the
        // look and the step. For example, look "arabic" and step "tray-down" give
        // folder/focus-arabic-tray-down.png.
        const auto save = [&](QWidget& window, const char* what) {
            EXPECT_TRUE(testing::waitUntilSettled(window)) << look.name << " " << what;
            EXPECT_TRUE(window.grab().save(
                QStringLiteral("%1/focus-%2-%3.png").arg(folder, QString::fromUtf8(look.name), QString::fromUtf8(what))));
        };

        // The tray panel.
        ClipboardAppServices appServices;
        // Stub services: the launch preferences do nothing, and both coroutines finish at once.
        appServices.applyLaunchPreferences = [] {};
        appServices.checkForAppUpdateIfDue = []() -> QCoro::Task<void> { co_return; };
        appServices.receiveAccountCallback = [](QString) -> QCoro::Task<void> { co_return; };
        auto delegate = std::make_unique<ClipboardAppDelegate>(std::move(appServices), ClipboardLaunchOptions::parse({}));
        // The delegate gets both launch calls, in this order, before its status item and popover
        // are used.
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        // The main windows the launch opened are hidden, so the tray panel is the only window up
        // when it opens.
        for (ClipboardMainWindow* window : ClipboardMainWindow::all())
            window->hide();
        delegate->toggleClipboardPopover(delegate->statusItem());
        ClipboardDetailPanel* panel = delegate->popover()->panel();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        QCursor::setPos(panel->geometry().center());
        auto* view = qobject_cast<ClipboardMenuHistoryView*>(qobject_cast<ClipboardMenuHistoryHost*>(panel->content())->view());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->searchField()->hasFocus());
        save(*panel, "tray-opened");
        // The key goes to whatever has the focus; the check just before shows that is the search
        // field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        save(*panel, "tray-down");
        // The tray's panels are closed before the history window opens, so the two surfaces never
        // compete for activation.
        delegate->closeLinkedPanels();

        // The history window.
        // Closing a main window deletes it.
        auto* shown = new ClipboardMainWindow([&model] { return new ClipboardMainContentView(model, nullptr); });
        // The window deletes itself when closed below, so nothing else frees it.
        ClipboardMainWindow& window = *shown;
        window.resize(1000, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The static_cast holds because the factory given to the window always makes a
        // ClipboardMainContentView.
        auto* root = static_cast<ClipboardMainContentView*>(window.centralWidget());
        ASSERT_NE(root->historyView(), nullptr);
        EXPECT_TRUE(root->historyView()->searchField()->hasFocus());
        save(window, "history-opened");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Down from the search field moves the keyboard focus into the list, not only the
        // selection.
        EXPECT_TRUE(root->historyView()->listView()->hasFocus());
        save(window, "history-down");
        root->headerBar()->settingsButton()->click();
        save(window, "history-settings");
        // The sheet is dismissed first, so the window closes with no sheet left over it.
        root->dismissSettings();
        window.close();
        // The delegate goes only after the window is closed. Pending events then run before the
        // next look changes the settings.
        delegate.reset();
        QCoreApplication::processEvents();
    }
    // The services, language and theme mode are put back afterwards, so tests that run later in
    // this process start from plain English and the system look.
    ClipboardMainContentView::setServices({});
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
}

} // namespace
} // namespace kelmar
