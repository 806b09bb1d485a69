// The tray panel's list is built when the panel first opens, not at launch: the first
// opening, whichever way it comes, shows the history as it is then, and works from the
// keyboard. The list is kept for later openings, at rest while the panel is closed, and
// each opening finds it up to date and in a fresh state.
#include "shared_history.h"
#include "app/clipboard_app_delegate.h"

#include "app/clipboard_activation_policy.h"
#include "app/clipboard_detail_panel.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_panel_geometry.h"
#include "app/clipboard_status_item.h"
#include "translations/clipboard_l10n.h"
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "platform/user_defaults.h"
#include "support/wait_until.h"

#include <QAbstractAnimation>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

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
        UserDefaults::standard().setBool(Settings::copySound.name, false);
        testing::emptySharedHistory();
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

    // What keeps running inside a widget: active timers and running animations.
    static QStringList runningIn(const QWidget& widget)
    {
        QStringList running;
        for (const QTimer* timer : widget.findChildren<QTimer*>())
            if (timer->isActive())
                running << QStringLiteral("timer in ") + timer->parent()->metaObject()->className();
        for (const QAbstractAnimation* animation : widget.findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                running << QStringLiteral("animation in ") + animation->parent()->metaObject()->className();
        return running;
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
        EXPECT_EQ(shownList(), list);
        EXPECT_TRUE(list->isResting());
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

    // Escape closes both panels and puts the list to rest.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(shownList(), list);
    EXPECT_TRUE(list->isResting());
    EXPECT_FALSE(d.detailWindow());
}

TEST_F(TrayPanelFirstOpen, ALaterOpeningShowsTheKeptListUpToDateAndInAFreshState)
{
    ClipboardAppDelegate& d = launch();
    ClipboardDetailPanel* panel = d.popover()->panel();
    d.toggleClipboardPopover(d.statusItem());
    ClipboardMenuHistoryView* list = shownList();
    ASSERT_TRUE(list);
    // State left behind at closing: the chooser open, a copied mark, a pending preview,
    // a current row.
    // Given the store's own record, which the copy moves to the top.
    // The process's store outlives each test's home and keyring, so files it wrote for an
    // earlier test no longer open: two copies held whole in the index, the older copied back.
    ClipboardSharedModel::shared().add(ClipboardKind::text, QStringLiteral("copy to copy back"), std::nullopt, std::nullopt);
    ClipboardSharedModel::shared().add(ClipboardKind::text, QStringLiteral("copy on top"), std::nullopt, std::nullopt);
    const ClipboardRecord& older = ClipboardSharedModel::shared().items().at(1);
    const QUuid copied = older.id;
    list->copy(older);
    ASSERT_EQ(list->copiedID(), copied);
    const QUuid firstID = ClipboardSharedModel::shared().items().front().id;
    Q_EMIT list->listView()->clicked(firstID); // previews after a moment in double-click mode
    ASSERT_TRUE(list->hasPendingPreview(firstID));
    list->listView()->setCurrentIndex(list->listModel()->index(1));
    list->setShowingBackgroundSettings(true);

    d.closeLinkedPanels();
    EXPECT_EQ(shownList(), list) << "the list is kept";
    EXPECT_TRUE(list->isResting());
    // At rest nothing ticks, not even the monitoring dot; a copy comes into the kept rows
    // at once, and sets nothing going.
    EXPECT_EQ(runningIn(*panel), QStringList());
    addText(QStringLiteral("copied while closed"));
    EXPECT_EQ(rowPreviews(*list).first(), QStringLiteral("copied while closed"));
    QCoreApplication::processEvents();
    EXPECT_EQ(runningIn(*panel), QStringList());
    ClipboardSharedModel::shared().remove(ClipboardSharedModel::shared().items().back());

    d.toggleClipboardPopover(d.statusItem());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(shownList(), list);
    EXPECT_FALSE(list->isResting());
    EXPECT_EQ(rowPreviews(*list), storePreviews());
    EXPECT_EQ(rowPreviews(*list).first(), QStringLiteral("copied while closed"));
    EXPECT_FALSE(list->showingBackgroundSettings());
    EXPECT_TRUE(list->searchField()->isVisible());
    EXPECT_FALSE(list->copiedID());
    EXPECT_FALSE(list->hasPendingPreview(firstID));
    EXPECT_FALSE(list->listView()->currentIndex().isValid());
    EXPECT_EQ(list->countText(), QString::number(ClipboardSharedModel::shared().items().size()));
    EXPECT_TRUE(waitUntil([&] { return !list->partRect(firstID, ClipboardMenuHistoryView::Part::leading).isEmpty(); },
                          5000));
    // Copies made while it is open show at once, as before.
    addText(QStringLiteral("copied while open"));
    EXPECT_EQ(rowPreviews(*list).first(), QStringLiteral("copied while open"));
    d.closeLinkedPanels();
}

TEST_F(TrayPanelFirstOpen, AnotherInterfaceLanguageBuildsTheListAnew)
{
    ClipboardAppDelegate& d = launch();
    d.toggleClipboardPopover(d.statusItem());
    QPointer<ClipboardMenuHistoryView> english = shownList();
    ASSERT_TRUE(english);
    d.closeLinkedPanels();

    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("de"));
    d.toggleClipboardPopover(d.statusItem());
    ClipboardMenuHistoryView* german = shownList();
    ASSERT_TRUE(german);
    EXPECT_NE(german, english.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(english) << "the list it replaces is gone";
    EXPECT_EQ(german->searchField()->placeholderText(), ClipboardL10n::string(QStringLiteral("Search copied items")));
    EXPECT_NE(german->searchField()->placeholderText(), QStringLiteral("Search copied items"));
    d.closeLinkedPanels();
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

} // namespace
} // namespace kelmar
