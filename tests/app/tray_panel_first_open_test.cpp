// The tray panel's list is built when the panel opens, not at launch: the first opening,
// whichever way it comes, shows the history as it is then, and works from the keyboard.
#include "app/clipboard_app_delegate.h"

#include "app/clipboard_activation_policy.h"
#include "app/clipboard_detail_panel.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_panel_geometry.h"
#include "app/clipboard_status_item.h"
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::waitUntil;

// How a test opens the panel the first time.
enum class FirstOpening { trayClick, trayDoubleClick, showAtLaunch };

class TrayPanelFirstOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClipboardAppDelegate::completeQuitRequested = false;
        ClipboardAppDelegate::menuOnlyLaunch = false;
        ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::regular);
        addText(QStringLiteral("older copy"));
        addText(QStringLiteral("newer copy"));
    }

    void TearDown() override
    {
        delegate.reset();
        QCoreApplication::processEvents();
    }

    static void addText(const QString& text)
    {
        ClipboardSharedModel::shared().add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
    }

    ClipboardAppDelegate& launch(QStringList arguments = {})
    {
        ClipboardAppServices services;
        services.applyLaunchPreferences = [] {};
        services.checkForAppUpdateIfDue = []() -> QCoro::Task<void> { co_return; };
        services.receiveAccountCallback = [](QString) -> QCoro::Task<void> { co_return; };
        delegate = std::make_unique<ClipboardAppDelegate>(std::move(services),
                                                          ClipboardLaunchOptions::parse(arguments));
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    ClipboardMenuHistoryView* shownList() const
    {
        auto* host = qobject_cast<ClipboardMenuHistoryHost*>(delegate->popover()->panel()->content());
        return host ? qobject_cast<ClipboardMenuHistoryView*>(host->view()) : nullptr;
    }

    // The previews of the list's rows, top to bottom, without section titles.
    static QStringList rowPreviews(const ClipboardMenuHistoryView& list)
    {
        QStringList previews;
        for (const auto& entry : list.entries())
            if (!entry.title)
                previews.append(entry.record.preview.text());
        return previews;
    }

    static QStringList storePreviews()
    {
        QStringList previews;
        for (const ClipboardRecord& item : ClipboardSharedModel::shared().items())
            previews.append(item.preview.text());
        return previews;
    }

    std::unique_ptr<ClipboardAppDelegate> delegate;
};

TEST_F(TrayPanelFirstOpen, LaunchSizesThePanelButBuildsNoList)
{
    ClipboardAppDelegate& d = launch();
    ClipboardHistoryPanel* popover = d.popover();
    ASSERT_TRUE(popover);
    EXPECT_FALSE(popover->panel()->content());
    EXPECT_FALSE(popover->panel()->isVisible());

    // The size the first opening will take is known already, for the main screen.
    const QRect usable = ClipboardAppDelegate::usableVisibleFrame(QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(d.menuHistoryHeight(), ClipboardPanelGeometry::menuHistoryHeight(usable));
    EXPECT_EQ(popover->contentSize, ClipboardPanelGeometry::contentSize(usable, d.menuHistoryHeight()));
}

TEST_F(TrayPanelFirstOpen, EveryWayOfOpeningShowsTheHistoryAsItIsWhenOpened)
{
    struct Case {
        const char* name;
        FirstOpening opening;
    };
    const Case cases[] = {
        {"a click on the tray icon", FirstOpening::trayClick},
        {"a double click on the tray icon", FirstOpening::trayDoubleClick},
        {"the option to show the panel at launch", FirstOpening::showAtLaunch},
    };
    int copy = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardAppDelegate& d = launch(c.opening == FirstOpening::showAtLaunch
                                             ? QStringList{QStringLiteral("--show-clipboard-popover")}
                                             : QStringList{});
        ClipboardDetailPanel* panel = d.popover()->panel();
        // Copied after launch, before the first opening: a list built at launch would miss it.
        const QString latest = QStringLiteral("copied after launch %1").arg(++copy);
        addText(latest);
        ASSERT_FALSE(panel->content());

        switch (c.opening) {
        case FirstOpening::trayClick:
            Q_EMIT d.statusItem()->trayIcon()->activated(QSystemTrayIcon::Trigger);
            break;
        case FirstOpening::trayDoubleClick:
            Q_EMIT d.statusItem()->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
            break;
        case FirstOpening::showAtLaunch:
            break; // opens by itself shortly after launch
        }
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }, 5000));
        ClipboardMenuHistoryView* list = shownList();
        ASSERT_TRUE(list);
        EXPECT_EQ(panel->size(), d.popover()->contentSize);
        EXPECT_EQ(d.popover()->contentSize, qobject_cast<ClipboardMenuHistoryHost*>(panel->content())->preferredContentSize());
        const QStringList rows = rowPreviews(*list);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first(), latest);
        EXPECT_EQ(rows, storePreviews());
        // Its rows are laid out and drawn.
        EXPECT_TRUE(waitUntil(
            [&] {
                return !list->partRect(ClipboardSharedModel::shared().items().front().id,
                                       ClipboardMenuHistoryView::Part::leading)
                            .isEmpty();
            },
            5000));

        d.closeLinkedPanels();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(panel->content());
        delegate.reset();
        QCoreApplication::processEvents();
    }
}

TEST_F(TrayPanelFirstOpen, TheFirstOpeningWorksFromTheKeyboard)
{
    ClipboardAppDelegate& d = launch();
    d.toggleClipboardPopover(d.statusItem());
    ClipboardDetailPanel* panel = d.popover()->panel();
    ASSERT_TRUE(panel->isVisible());
    ClipboardMenuHistoryView* list = shownList();
    ASSERT_TRUE(list);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));

    // Down to the second row, then Space shows that row's item in the detail panel.
    ClipboardMenuHistoryListView* rows = list->listView();
    rows->setFocus();
    const QStringList previews = rowPreviews(*list);
    ASSERT_GE(previews.size(), 2);
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Down);
    const auto current = list->entries().at(size_t(rows->currentIndex().row()));
    ASSERT_FALSE(current.title);
    QTest::keyClick(rows, Qt::Key_Space);
    ASSERT_TRUE(d.detailWindow());
    EXPECT_TRUE(d.detailWindow()->isVisible());
    auto* detail = qobject_cast<ClipboardItemDetailView*>(d.detailWindow()->content());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->item().id, current.record.id);

    // Escape closes both panels and drops the list.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->content());
    EXPECT_FALSE(d.detailWindow());
}

} // namespace
} // namespace kelmar
