/*
 * Tests that the app delegate opens a detail panel for a history item beside the tray panel, sized
 * and placed by ClipboardDetailPanelGeometry, reuses it for a second item, and forgets it when the
 * tray panel or the panel itself closes. Each test builds a fresh delegate over the shared
 * history, seeded with two text items that record() finds by preview. SetUp resets the delegate's
 * static state before launching, and TearDown destroys the delegate and drains events. Further
 * tests check that repeated open and close cycles leave no top-level widget behind, that the
 * panel's backdrop follows the theme's light or dark, and that an unsaved edit is kept only while
 * its item exists.
 */
#include "shared_history.h"
#include "app/clipboard_app_delegate.h"

#include "app/clipboard_activation_policy.h"
#include "app/clipboard_detail_panel_geometry.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "app/clipboard_history_panel.h"
#include "history-views/clipboard_item_detail_view.h"
#include "app/clipboard_status_item.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "appearance/clipboard_native_palette.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

class DetailPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are static, so they carry over between tests; they are reset before launch so a
        // quit request or menu-only launch left by another test cannot change how this delegate
        // starts.
        ClipboardAppDelegate::completeQuitRequested = false;
        ClipboardAppDelegate::menuOnlyLaunch = false;
        ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::regular);
        // The shared history is emptied first, so the two adds below are the only items and each
        // preview is unique.
        ClipboardModel& model = testing::emptySharedHistory();
        model.add(ClipboardKind::text, QStringLiteral("first detail"), QByteArray("first detail"), QStringLiteral("txt"));
        model.add(ClipboardKind::text, QStringLiteral("second detail"), QByteArray("second detail"),
                  QStringLiteral("txt"));
        // The delegate's outside services become no-ops: launch preferences do nothing, and the
        // update check and account callback are coroutines that finish at once.
        ClipboardAppServices services;
        services.applyLaunchPreferences = [] {};
        services.checkForAppUpdateIfDue = []() -> QCoro::Task<void> { co_return; };
        services.receiveAccountCallback = [](QString) -> QCoro::Task<void> { co_return; };
        delegate = std::make_unique<ClipboardAppDelegate>(std::move(services), ClipboardLaunchOptions::parse({}));
        // Both launch steps run in this order so the status item and tray panel exist before any
        // test touches them.
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }

    void TearDown() override
    {
        delegate.reset();
        // Lets events queued by the destroyed delegate run now rather than inside the next test.
        QCoreApplication::processEvents();
    }

    static ClipboardRecord record(const QString& preview)
    {
        // Returns the first item whose preview matches; with no match it records a failure and
        // returns an empty record, so the test goes on with it.
        for (const auto& item : ClipboardSharedModel::shared().items())
            if (item.preview == preview)
                return item;
        ADD_FAILURE() << "no item " << preview.toStdString();
        return {};
    }

    std::unique_ptr<ClipboardAppDelegate> delegate;
};

TEST_F(DetailPanelTest, ShowsTheItemBesideTheTrayPanelAndReusesThePanel)
{
    ClipboardAppDelegate& d = *delegate;
    d.toggleClipboardPopover(d.statusItem());
    ClipboardDetailPanel* tray = d.popover()->panel();
    ASSERT_TRUE(tray->isVisible());

    d.showClipboardDetail(record(QStringLiteral("first detail")));
    ClipboardDetailPanel* detail = d.detailWindow();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->isVisible());
    auto* view = qobject_cast<ClipboardItemDetailView*>(detail->content());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->item().preview, QStringLiteral("first detail"));

    // The expected size and origin come from the same geometry functions, fed the tray panel's
    // screen and the delegate's history height, so the test checks the wiring rather than fixed
    // numbers.
    const QRect inset = ClipboardDetailPanelGeometry::insetFrame(tray->screen()->availableGeometry());
    const int height = ClipboardDetailPanelGeometry::panelHeight(inset, d.menuHistoryHeight());
    const QSize size(ClipboardDetailPanelGeometry::panelWidth, height);
    EXPECT_EQ(detail->size(), size);
    EXPECT_EQ(detail->geometry().topLeft(),
              ClipboardDetailPanelGeometry::panelOrigin(size, tray->frameGeometry(), inset));
    // Transient parent tying the detail panel to the tray panel's window.
    EXPECT_EQ(detail->windowHandle()->transientParent(), tray->windowHandle());

    // A second item reuses the panel and replaces only its content.
    d.showClipboardDetail(record(QStringLiteral("second detail")));
    EXPECT_EQ(d.detailWindow(), detail);
    auto* second = qobject_cast<ClipboardItemDetailView*>(detail->content());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->item().preview, QStringLiteral("second detail"));

    // Closing the tray panel closes the detail panel and forgets it.
    d.toggleClipboardPopover(d.statusItem());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_FALSE(d.detailWindow());
}

TEST_F(DetailPanelTest, WithoutTheTrayPanelTheItemShowsAtTheBottomRight)
{
    ClipboardAppDelegate& d = *delegate;
    // With the tray panel's content dropped there is no tray frame to sit beside, so the origin
    // falls back to the bottom right of the primary screen.
    d.popover()->panel()->dropContent();
    d.showClipboardDetail(record(QStringLiteral("first detail")));
    ClipboardDetailPanel* detail = d.detailWindow();
    ASSERT_TRUE(detail);
    const QRect inset = ClipboardDetailPanelGeometry::insetFrame(QGuiApplication::primaryScreen()->availableGeometry());
    // The right edge sits one pixel in from the inset frame's right edge, while the bottom edge is
    // flush with it.
    EXPECT_EQ(detail->geometry().x() + detail->width(), inset.x() + inset.width() - 1);
    EXPECT_EQ(detail->geometry().y() + detail->height(), inset.y() + inset.height());
    detail->close();
    EXPECT_FALSE(d.detailWindow());
}

TEST_F(DetailPanelTest, OpeningAndClosingLeavesNoWindowBehind)
{
    ClipboardAppDelegate& d = *delegate;
    const auto cycle = [&] {
        d.toggleClipboardPopover(d.statusItem());
        d.showClipboardDetail(record(QStringLiteral("first detail")));
        ASSERT_TRUE(d.detailWindow());
        d.toggleClipboardPopover(d.statusItem());
        ASSERT_FALSE(d.detailWindow());
        // Closed by itself (its own close button or Escape) as well.
        d.showClipboardDetail(record(QStringLiteral("second detail")));
        ASSERT_TRUE(d.detailWindow());
        d.detailWindow()->close();
        // Closed panels may be deleted later; flushing DeferredDelete makes them go now so the
        // top-level count below sees it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // One cycle runs before counting, so any window made once on first use is already in the
    // baseline; the 30 further cycles must then add none.
    cycle();
    const qsizetype before = QApplication::topLevelWidgets().size();
    for (int i = 0; i < 30; ++i)
        cycle();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

// The panel behind the item is painted in its theme's light or dark, not in the
// desktop's window colour, whatever its see-through backdrop shows.
TEST_F(DetailPanelTest, ThePanelBehindTheItemTakesItsThemesLightOrDark)
{
    struct Case {
        const char* mode;
        const char* curated;
        ColorScheme scheme;
    };
    UserDefaults& defaults = UserDefaults::standard();
    ClipboardAppDelegate& d = *delegate;
    for (const Case c : {Case{"Native Dark", "", ColorScheme::dark}, Case{"Native Light", "", ColorScheme::light},
                         Case{"Curated", "Crimson Rose", ColorScheme::dark},
                         Case{"Curated", "Warm Ivory Pro", ColorScheme::light}}) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.curated);
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromUtf8(c.mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromUtf8(c.curated));
        for (const char* backdrop : {"desktop", "transparent"}) {
            defaults.setString(Settings::key(Settings::previewBackgroundMode), QString::fromUtf8(backdrop));
            d.toggleClipboardPopover(d.statusItem());
            d.showClipboardDetail(record(QStringLiteral("first detail")));
            ClipboardDetailPanel* detail = d.detailWindow();
            ASSERT_TRUE(detail);
            const ClipboardNativePalette palette =
                c.scheme == ColorScheme::dark ? ClipboardNativePalette::dark() : ClipboardNativePalette::light();
            // Where nothing but the desktop lies behind, a compositor shows it through.
            if (detail->backdrop().fill == ClipboardPanelBackdrop::Fill::windowBackground) {
                EXPECT_EQ(detail->backdropColor(), palette.background) << backdrop;
            }
            // The margin beside the content: the panel and the content's material over it.
            const QImage picture = detail->grab().toImage();
            // Samples 4 pixels in from the left at mid height, in the margin beside the content;
            // QColor lightness runs 0 to 255, so dark means below 90 and light above 190.
            const QColor margin = picture.pixelColor(4, picture.height() / 2);
            if (c.scheme == ColorScheme::dark) {
                EXPECT_LT(margin.lightness(), 90) << backdrop << " " << margin.name().toStdString();
            } else {
                EXPECT_GT(margin.lightness(), 190) << backdrop << " " << margin.name().toStdString();
            }
            // Both panels close at the end of each pass, so the next backdrop setting opens them
            // anew.
            d.closeLinkedPanels();
        }
    }
    // Restores the backdrop mode and theme mode so later tests start from the defaults.
    defaults.remove(Settings::key(Settings::previewBackgroundMode));
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
}

// An edit left in a dialog taken away under the user is kept only while its item is in
// the history.
TEST_F(DetailPanelTest, AnUnsavedEditGoesWithItsItem)
{
    ClipboardModel& model = ClipboardSharedModel::shared();
    const auto leaveEditOpen = [](const ClipboardRecord& item, const QString& edited) {
        // The dialog's parent lives only in this lambda; destroying it takes the open dialog with
        // it, leaving the typed edit unsaved.
        QWidget panel;
        auto* dialog = new ClipboardEditCopyDialog(item.preview, item.id, &panel);
        dialog->open();
        dialog->editor()->setPlainText(edited);
    };
    const auto offered = [](const ClipboardRecord& item) {
        // A fresh dialog for the same item offers the kept edit, or the item's preview when none
        // is kept.
        return ClipboardEditCopyDialog(item.preview, item.id, nullptr).editedText();
    };

    const ClipboardRecord first = record(QStringLiteral("first detail"));
    const ClipboardRecord second = record(QStringLiteral("second detail"));
    leaveEditOpen(first, QStringLiteral("first, edited"));
    leaveEditOpen(second, QStringLiteral("second, edited"));

    // Deleting the first item takes its edit; the second keeps its own.
    model.remove(first);
    EXPECT_EQ(offered(first), first.preview);
    EXPECT_EQ(offered(second), QStringLiteral("second, edited"));

    leaveEditOpen(second, QStringLiteral("second, edited again"));
    // Clearing the whole history drops the kept edit of every item, so the second offers its
    // preview again.
    model.clearAll();
    EXPECT_EQ(offered(second), second.preview);
}

} // namespace
} // namespace kelmar
