// The delegate's tray item and tray panel: building them at launch, opening and closing
// the panel, the pointer-dismissal monitor and the panels' backdrops.
#include "app/clipboard_app_delegate.h"

#include "app/clipboard_detail_panel.h"
#include "app/clipboard_detail_panel_geometry.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "app/clipboard_history_panel.h"
#include "history-views/clipboard_item_detail_view.h"
#include "app/clipboard_panel_backdrop.h"
#include "app/clipboard_panel_geometry.h"
#include "app/clipboard_pointer_dismissal_monitor.h"
#include "history-views/clipboard_preview_background.h"
#include "app/clipboard_status_item.h"
#include "history/clipboard_model.h"
#include "history/clipboard_record.h"
#include "history/clipboard_shared_model.h"
#include "platform/desktop_windows.h"
#include "platform/log_categories.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include <unistd.h>

#include <utility>

namespace kelmar {
namespace {

constexpr qint64 focusDismissalGraceMilliseconds = 300;
// How long after a dialog of the panels closed the panels may ask again for the keyboard
// the window manager handed to another of the program's windows.
constexpr qint64 keyboardReturnMilliseconds = 1000;

std::optional<QRect> firstScreenFrame()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return std::nullopt;
    return screens.first()->availableGeometry();
}

std::optional<QRect> mainScreenFrame()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return firstScreenFrame();
}

// A window that belongs to the panels: the panels themselves and windows opened from them.
bool belongsToPanels(const QWindow* window, const QWindow* panel, const QWindow* detail)
{
    for (const QWindow* w = window; w; w = w->transientParent())
        if (w == panel || (detail && w == detail))
            return true;
    return false;
}

} // namespace

QRect ClipboardAppDelegate::usableVisibleFrame(const std::optional<QRect>& frame)
{
    return ClipboardPanelGeometry::usableVisibleFrame(frame, firstScreenFrame());
}

std::optional<QRect> ClipboardAppDelegate::screenFrameFor(const std::optional<QRect>& anchor)
{
    if (anchor)
        if (QScreen* screen = QGuiApplication::screenAt(anchor->center()))
            return screen->availableGeometry();
    return mainScreenFrame();
}

void ClipboardAppDelegate::buildStatusItemAndPanel()
{
    statusItem_ = new ClipboardStatusItem(this);
    connect(statusItem_, &ClipboardStatusItem::clicked, this, [this] { toggleClipboardPopover(statusItem_); });
    connect(statusItem_, &ClipboardStatusItem::openFullHistoryRequested, this, &ClipboardAppDelegate::openFullHistory);
    connect(statusItem_, &ClipboardStatusItem::quitRequested, this, [] {
        completeQuitRequested = true;
        terminate();
    });

    popover_ = std::make_unique<ClipboardHistoryPanel>();
    ClipboardDetailPanel* panel = popover_->panel();
    QPointer<ClipboardAppDelegate> weak(this);
    popover_->onClose = [weak] {
        if (weak)
            weak->popoverDidClose();
    };
    connect(panel, &ClipboardDetailPanel::escapePressed, this, &ClipboardAppDelegate::closeLinkedPanels);

    // Focus: once the panel has the keyboard, losing it to another application or to a
    // main window closes it; windows opened from the panel keep it open.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (!popover_)
            return;
        QWindow* panelWindow = popover_->panel()->windowHandle();
        QWindow* detail = detailWindow_ ? detailWindow_->windowHandle() : nullptr;
        // A window of the panels (a dialog opened from them) closed with the keyboard.
        // Whoever gets it next (the window manager's choice, or the toolkit's own, which the
        // X server does not follow without a window manager), the user did not take it
        // away: it goes back to the panel that had it. (A dialog that deletes itself on
        // closing is gone by now.)
        const bool panelsWindowClosed =
            panelsKeyboardWindow_.isNull() ? panelsDialogHadKeyboard_ : !panelsKeyboardWindow_->isVisible();
        const bool dialogClosed = std::exchange(panelsDialogHadKeyboard_, false) && panelsWindowClosed;
        if (focus && belongsToPanels(focus, panelWindow, detail)) {
            panelHadFocus_ = true;
            keyboardReturning_.invalidate();
            panelsKeyboardWindow_ = focus;
            panelsDialogHadKeyboard_ = focus != panelWindow && focus != detail;
            if (!panelsDialogHadKeyboard_)
                panelWithKeyboard_ = focus == detail ? static_cast<QWidget*>(detailWindow_) : popover_->panel();
            if (dialogClosed && !panelsDialogHadKeyboard_)
                giveKeyboardBackToPanels();
            // Closing, the dialog hands the keyboard back at once; with no window manager
            // nothing else would, and the toolkit tells of no focus change then.
            disconnect(panelsDialogClosing_);
            if (panelsDialogHadKeyboard_)
                panelsDialogClosing_ = connect(focus, &QWindow::visibleChanged, this, [this](bool visible) {
                    if (!visible)
                        giveKeyboardBackToPanels();
                });
            return;
        }
        if (panelHadFocus_ && panelsWindowClosed && popover_->panel()->isVisible()) {
            panelsKeyboardWindow_ = nullptr;
            giveKeyboardBackToPanels();
            return;
        }
        const bool leftTheApplication = !focus;
        bool wentToMainWindow = false;
        for (ClipboardMainWindow* window : ClipboardMainWindow::all())
            wentToMainWindow = wentToMainWindow || (focus && window->windowHandle() == focus);
        const bool panelsLostTheKeyboard = popover_->panel()->isVisible() && (leftTheApplication || wentToMainWindow);
        // Handed elsewhere in the program while the panels take the keyboard back after a
        // dialog of theirs closed: not the user's doing, so they ask for it again.
        if (panelsLostTheKeyboard && keyboardReturning_.isValid() && keyboardReturning_.elapsed() < keyboardReturnMilliseconds) {
            giveKeyboardBackToPanels();
            return;
        }
        if (panelsLostTheKeyboard && panelHadFocus_) {
            closeLinkedPanels();
            focusDismissal_.start();
        }
    });

    // The panels take a backdrop chosen while they are open at once (the dismissal
    // monitor no longer reads the settings again four times a second).
    const auto followBackdrop = [this] {
        if (popover_ && popover_->panel()->isVisible())
            updateDetailBackdrop();
    };
    UserDefaults& defaults = UserDefaults::standard();
    Settings::onChange(defaults, Settings::historyBackgroundMode, this, followBackdrop);
    Settings::onChange(defaults, Settings::historyBackgroundColor, this, followBackdrop);
    Settings::onChange(defaults, Settings::previewBackgroundMode, this, followBackdrop);
    Settings::onChange(defaults, Settings::previewBackgroundColor, this, followBackdrop);

    // An edit kept for an item goes when the item leaves the history.
    ClipboardModel& model = ClipboardSharedModel::shared();
    connect(&model, &ClipboardModel::itemsChanged, this,
            [&model] { ClipboardEditCopyDialog::dropUnsavedEditsOfItemsMissingFrom(model.items()); });

    // The list view is built when the panel first opens (toggleClipboardPopover()); one
    // built now might never be shown, and would load the fonts for nothing.
    sizePanel(usableVisibleFrame(mainScreenFrame()));
}

void ClipboardAppDelegate::giveKeyboardBackToPanels()
{
    if (!popover_ || !popover_->panel()->isVisible())
        return;
    if (!keyboardReturning_.isValid())
        keyboardReturning_.start();
    QWidget* panel = panelWithKeyboard_ && panelWithKeyboard_->isVisible() ? panelWithKeyboard_.data() : popover_->panel();
    panel->activateWindow();
    (void)DesktopWindows::activate(DesktopWindows::windowId(panel));
}

void ClipboardAppDelegate::sizePanel(const QRect& usableFrame)
{
    menuHistoryHeight_ = ClipboardPanelGeometry::menuHistoryHeight(usableFrame);
    popover_->contentSize = ClipboardPanelGeometry::contentSize(usableVisibleFrame(usableFrame), menuHistoryHeight_);
}

void ClipboardAppDelegate::fillPanel(const QRect& usableFrame)
{
    sizePanel(usableFrame);
    // The list kept from the last opening opens again when it suits this screen and the
    // interface language; it is made anew otherwise.
    auto* host = qobject_cast<ClipboardMenuHistoryHost*>(popover_->panel()->content());
    if (host && host->canOpenAgain(popover_->contentSize, menuHistoryHeight_)) {
        host->panelWillOpen();
    } else {
        host = makeMenuHistoryHost(usableFrame);
        popover_->panel()->setContent(host);
    }
    popover_->contentSize = host->preferredContentSize();
}

void ClipboardAppDelegate::restPanelContent()
{
    if (!popover_)
        return;
    if (auto* host = qobject_cast<ClipboardMenuHistoryHost*>(popover_->panel()->content()))
        host->panelDidClose();
}

ClipboardMenuHistoryHost* ClipboardAppDelegate::makeMenuHistoryHost(const QRect& visibleFrame)
{
    const QRect usable = usableVisibleFrame(visibleFrame);
    QPointer<ClipboardAppDelegate> weak(this);
    ClipboardMenuHistoryViewContract contract;
    contract.model = &ClipboardSharedModel::shared();
    contract.historyHeight = menuHistoryHeight_;
    contract.popoverHeight = menuHistoryHeight_ + menuPopoverChromeHeight;
    contract.openHistory = [weak] {
        if (weak)
            weak->openFullHistory();
    };
    contract.showDetail = [weak](const ClipboardRecord& record) {
        if (weak)
            weak->showClipboardDetail(record);
    };
    contract.hideDetail = [weak] {
        if (weak && weak->detailWindow_)
            weak->detailWindow_->close(); // runs windowWillClose()
    };
    contract.pointerChanged = [](bool) {};
    contract.quit = [] {
        completeQuitRequested = true;
        terminate();
    };
    QWidget* view = menuHistoryViewFactory_(contract);
    return new ClipboardMenuHistoryHost(view, ClipboardPanelGeometry::contentSize(usable, menuHistoryHeight_));
}

void ClipboardAppDelegate::toggleClipboardPopover(ClipboardStatusItem* sender)
{
    if (!sender || sender != statusItem_ || !popover_)
        return;
    ClipboardDetailPanel* panel = popover_->panel();
    if (panel->isVisible()) {
        closeLinkedPanels();
        return;
    }
    // The click on the tray icon that took the focus away has closed the panel already.
    if (focusDismissal_.isValid() && focusDismissal_.elapsed() < focusDismissalGraceMilliseconds) {
        focusDismissal_.invalidate();
        return;
    }

    // Next to the tray icon when the tray tells where it is; at the pointer otherwise.
    const std::optional<QRect> button = statusItem_->buttonFrame();
    const QRect anchor = button ? *button : QRect(QCursor::pos(), QSize(1, 1));
    const std::optional<QRect> screenFrame = screenFrameFor(anchor);
    fillPanel(usableVisibleFrame(screenFrame));

    panelHadFocus_ = false;
    // Asked before the panel takes the keyboard, read once it is shown: the X server
    // answers as things stood when asked, and the panel is mapped without waiting for it.
    DesktopWindows::ActiveWindowQuestion focusBefore;
    popover_->show(anchor, screenFrame.value_or(anchor));
    focusBeforePanel_ = focusBefore.answer();
    updateDetailBackdrop();
    startPointerDismissalMonitor();
}

void ClipboardAppDelegate::closeLinkedPanels()
{
    // Closed while it has the keyboard (Escape, the tray icon, the pointer gone away),
    // the panel hands it back; closed because another window took it, it leaves it there.
    QWindow* focus = QGuiApplication::focusWindow();
    const bool panelsHaveKeyboard =
        popover_ && focus
        && belongsToPanels(focus, popover_->panel()->windowHandle(), detailWindow_ ? detailWindow_->windowHandle() : nullptr);
    const std::optional<std::uint32_t> giveBackTo = std::exchange(focusBeforePanel_, std::nullopt);
    if (pointerDismissalTask_) {
        pointerDismissalTask_->deleteLater();
        pointerDismissalTask_ = nullptr;
    }
    if (detailWindow_) {
        detailWindow_->hide();
        detailWindow_->close(); // runs windowWillClose()
    }
    if (popover_) {
        ClipboardDetailPanel* panel = popover_->panel();
        panel->hide();
        if (popover_->onClose)
            popover_->onClose();
        if (!panel->isVisible())
            restPanelContent();
    }
    panelHadFocus_ = false;
    if (panelsHaveKeyboard && giveBackTo && !DesktopWindows::activate(*giveBackTo))
        qCInfo(lcApp) << "The window that had the keyboard before the tray panel opened has gone.";
}

void ClipboardAppDelegate::popoverDidClose()
{
    if (pointerDismissalTask_) {
        pointerDismissalTask_->deleteLater();
        pointerDismissalTask_ = nullptr;
    }
    if (detailWindow_) {
        detailWindow_->close();
        detailWindow_ = nullptr;
    }
    // The list stays for the next opening, at rest.
    restPanelContent();
    emptyImageCaches();
}

void ClipboardAppDelegate::startPointerDismissalMonitor()
{
    if (pointerDismissalTask_)
        pointerDismissalTask_->deleteLater();
    pointerDismissalTask_ = new ClipboardPointerDismissalMonitor(this);
}

std::vector<QRect> ClipboardAppDelegate::visibleClipboardPanelFrames() const
{
    std::vector<QRect> frames;
    if (popover_ && popover_->panel()->isVisible())
        frames.push_back(popover_->panel()->frameGeometry());
    if (detailWindow_ && detailWindow_->isVisible())
        frames.push_back(detailWindow_->frameGeometry());
    return frames;
}

bool ClipboardAppDelegate::panelsDialogIsOpen() const
{
    if (!popover_ || !popover_->panel()->isVisible())
        return false;
    const QWindow* panel = popover_->panel()->windowHandle();
    const QWindow* detail = detailWindow_ ? detailWindow_->windowHandle() : nullptr;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [panel, detail](const QWindow* window) {
        // A dialog: not a popup or a tool window of the panels (which the pointer leaves with them).
        return window->isVisible() && window->type() == Qt::Dialog && window != panel && window != detail
               && belongsToPanels(window, panel, detail);
    });
}

void ClipboardAppDelegate::updatePanelBackdrop(ClipboardDetailPanel* window, const QString& preference,
                                               const QString& defaultMode)
{
    if (!window)
        return;
    const QString mode = ClipboardPreviewBackground::storedMode(preference, defaultMode);
    const QString hex = ClipboardPreviewBackground::storedHex(preference);

    // The window list is read only where the mode depends on it.
    bool covers = false;
    const bool dependsOnWindows = mode != QLatin1String("system") && mode != QLatin1String("transparent")
                                  && mode != QLatin1String("solid");
    if (dependsOnWindows) {
        // Every window of ours counts but the two panels: a main window opened at launch,
        // Settings or a dialog has text the panel's text would lie on.
        std::vector<std::uint32_t> ownWindows;
        const QWidget* panel = popover_ ? popover_->panel() : nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget != panel && widget != detailWindow_.data())
                ownWindows.push_back(DesktopWindows::windowId(widget));
        covers = ClipboardPanelBackdrop::coversSomething(DesktopWindows::onScreenWindows(), window->frameGeometry(),
                                                         ::getpid(), ownWindows);
    }
    window->setBackdrop(
        ClipboardPanelBackdrop::decide(mode, hex, covers, DesktopWindows::hasCompositingManager()));
}

void ClipboardAppDelegate::updateDetailBackdrop()
{
    if (detailWindow_)
        updatePanelBackdrop(detailWindow_, QStringLiteral("preview"),
                            QString::fromLatin1(Settings::previewBackgroundMode.fallback));
    if (popover_)
        updatePanelBackdrop(popover_->panel(), QStringLiteral("history"),
                            QString::fromLatin1(Settings::historyBackgroundMode.fallback));
}

void ClipboardAppDelegate::showClipboardDetail(const ClipboardRecord& record)
{
    // The tray panel is the parent while it shows its content.
    ClipboardDetailPanel* parent =
        popover_ && popover_->panel()->isVisible() && popover_->panel()->content() ? popover_->panel() : nullptr;
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect inset = ClipboardDetailPanelGeometry::insetFrame(screen->availableGeometry());
    const int height = ClipboardDetailPanelGeometry::panelHeight(inset, menuHistoryHeight_);
    auto* view = new ClipboardItemDetailView(ClipboardSharedModel::shared(), record, height, [](bool) {});

    if (!detailWindow_) {
        auto* detail = new ClipboardDetailPanel;
        detail->resize(ClipboardDetailPanelGeometry::panelWidth, height);
        connect(detail, &ClipboardDetailPanel::closing, this, [this, detail] { windowWillClose(detail); });
        connect(detail, &ClipboardDetailPanel::escapePressed, this, &ClipboardAppDelegate::closeLinkedPanels);
        detailWindow_ = detail;
    }
    ClipboardDetailPanel* detail = detailWindow_;
    detail->setContent(view); // a record shown before is replaced
    const QSize size(ClipboardDetailPanelGeometry::panelWidth, height);
    const std::optional<QRect> parentFrame = parent ? std::optional(parent->frameGeometry()) : std::nullopt;
    detail->setGeometry(QRect(ClipboardDetailPanelGeometry::panelOrigin(size, parentFrame, inset), size));

    // Attached to the tray panel, so that it stays above it and belongs to it.
    if (parent) {
        detail->winId();
        parent->winId();
        if (detail->windowHandle()->transientParent() != parent->windowHandle())
            detail->windowHandle()->setTransientParent(parent->windowHandle());
    }
    updateDetailBackdrop();
    detail->show();
    detail->raise();
    detail->activateWindow();
    // Its frame counts as the panels' from now on, wherever the pointer rests, and the
    // pointer leaving it is watched as leaving the tray panel is.
    if (pointerDismissalTask_)
        pointerDismissalTask_->followPanel(detail);
}

} // namespace kelmar
