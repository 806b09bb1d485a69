// The delegate's launch sequence, callback URLs, full history window, quit rules and
// taskbar presence. The tray item and its panel are in clipboard_app_delegate_panels.cpp.
#include "app/clipboard_app_delegate.h"

#include "account/clipboard_account_service.h"
#include "platform/log_categories.h"
#include "app/clipboard_activation_policy.h"
#include "app/clipboard_detail_panel.h"
#include "app/clipboard_history_panel.h"
#include "history-views/clipboard_menu_history_view.h"
#include "app/clipboard_pointer_dismissal_monitor.h"
#include "app/clipboard_status_item.h"
#include "app/clipboard_unsaved_copies_question.h"
#include "widgets/clipboard_dialog_presentation.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_native_menu_localization.h"
#include "appearance/clipboard_notification_center.h"
#include "appearance/clipboard_theme_defaults.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "platform/settings_registry.h"
#include "platform/update_exchange.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace kelmar {
namespace {

ClipboardAppDelegate* current = nullptr;

} // namespace

ClipboardAppDelegate::ClipboardAppDelegate(ClipboardAppServices services, ClipboardLaunchOptions options,
                                           QObject* parent)
    : QObject(parent), services_(std::move(services)), options_(std::move(options)),
      menuHistoryViewFactory_(&ClipboardMenuHistoryView::make)
{
    current = this;
}

ClipboardAppDelegate::~ClipboardAppDelegate()
{
    delete pointerDismissalTask_;
    if (detailWindow_)
        delete detailWindow_.data();
    popover_.reset();
    if (current == this)
        current = nullptr;
}

ClipboardAppDelegate* ClipboardAppDelegate::shared() { return current; }

void ClipboardAppDelegate::applicationWillFinishLaunching()
{
    // The session manager must not start the application again at the next log-in:
    // starting at log-in is the launch-at-login setting's business.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::saveStateRequest, this,
                [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { sessionSaveRequested(); });
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &ClipboardAppDelegate::applicationWillQuit);

    // A background start lives in the tray only.
    menuOnlyLaunch = options_.backgroundLaunch;
    if (options_.backgroundLaunch)
        ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::accessory);
    // The single-instance rule already held before the delegate was made (main()).
}

void ClipboardAppDelegate::applicationDidFinishLaunching()
{
    UserDefaults& defaults = UserDefaults::standard();

    // "Show in Dock" on once per settings store, which the taskbar presence below reads.
    ClipboardThemeDefaults::migrateIn(defaults);
    // A damaged settings file was replaced by the defaults, which brings the first-run
    // guide back: its first page says why until the user dismisses it, also after a restart.
    // Whichever process found it (the watchdog, before this start), this one tells.
    if (defaults.foundUnreadableFile()) {
        qCWarning(lcApp) << "The settings file could not be read; it was kept aside and the defaults apply.";
        Settings::write(defaults, Settings::settingsResetNotice, true);
        defaults.noteUnreadableFileTold();
    }
    // From now until a complete quit, an exit is one the watchdog recovers from.
    Settings::write(defaults, Settings::intentionalQuit, false);
    // Launch at login; its status text is of no use here.
    if (services_.applyLaunchPreferences)
        services_.applyLaunchPreferences();
    // The update service starts and runs its due check; launch does not wait for it.
    if (services_.checkForAppUpdateIfDue)
        (void)services_.checkForAppUpdateIfDue();

    // Taskbar presence.
    if (options_.backgroundLaunch) {
        ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::accessory);
        // Without a tray too: a start at log-in stays out of sight, and starting the
        // program again shows its window (activateForSecondStart()).
        QTimer::singleShot(0, this, [] {
            // Unless the full history was opened meanwhile (by the link the program was
            // started with, answering a sign-in).
            if (!menuOnlyLaunch)
                return;
            completeQuitRequested = false;
            closeWindowsForTray(shared());
            ClipboardActivationPolicy::hideApplication();
        });
    } else {
        applyDockPreference(true);
    }

    // Observers: the menus follow the interface language, the taskbar presence follows
    // its setting, and main windows closing update the taskbar presence (each main
    // window reports its closing as it is made, see makeMainWindow()).
    ClipboardNativeMenuLocalization::followStoredLanguage(defaults);
    refreshNativeMenuLanguage();
    connect(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardDockPreferenceChanged, this,
            &ClipboardAppDelegate::dockPreferenceChanged);

    // The tray item and its panel.
    buildStatusItemAndPanel();

    // Open the panel shortly after launch when asked to.
    if (options_.showPopover) {
        QTimer::singleShot(showPopoverDelayMilliseconds, this, [this] {
            if (statusItem_)
                toggleClipboardPopover(statusItem_);
        });
    }
}

bool ClipboardAppDelegate::isAccountCallbackURL(const QString& url)
{
    return ClipboardAccountService::isCallback(url);
}

void ClipboardAppDelegate::openURLs(const QStringList& urls)
{
    // Any web page can open kelmar-clipboard: links, so only the callback of the sign-in
    // the user started brings the history forward.
    bool answersSignIn = false;
    for (const QString& url : urls) {
        // The URL itself is never logged: a sign-in callback carries one-time codes.
        if (!isAccountCallbackURL(url)) {
            qCInfo(lcApp) << "Ignored an opened URL that is not a sign-in callback.";
            continue;
        }
        qCInfo(lcApp) << "Received a sign-in callback URL.";
        if (services_.isPendingAccountCallback && services_.isPendingAccountCallback(url))
            answersSignIn = true;
        if (services_.receiveAccountCallback)
            (void)services_.receiveAccountCallback(url);
    }
    if (answersSignIn)
        openFullHistory();
}

bool ClipboardAppDelegate::applicationShouldHandleReopen(bool)
{
    openFullHistory();
    return false;
}

void ClipboardAppDelegate::activateForSecondStart()
{
    ClipboardMainWindow* front = nullptr;
    if (historyWindow_ && historyWindow_->isVisible())
        front = historyWindow_;
    for (ClipboardMainWindow* window : ClipboardMainWindow::all())
        if (!front && window->isVisible())
            front = window;
    if (!front) {
        applicationShouldHandleReopen(false);
        return;
    }
    if (front->isMinimized())
        front->showNormal();
    front->raise();
    front->activateWindow();
}

void ClipboardAppDelegate::bringHistoryWindowsForward()
{
    QList<QWidget*> windows;
    for (ClipboardMainWindow* window : ClipboardMainWindow::all())
        windows.append(window);
    if (popover_)
        windows.append(popover_->panel());
    for (QWidget* window : windows) {
        if (!window->isVisible())
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

ClipboardMainWindow* ClipboardAppDelegate::makeMainWindow()
{
    auto* window = new ClipboardMainWindow(mainContentFactory_);
    connect(window, &ClipboardMainWindow::willClose, this, &ClipboardAppDelegate::historyWindowClosed);
    return window;
}

void ClipboardAppDelegate::openFullHistory()
{
    menuOnlyLaunch = false;
    // The keyboard goes to the history window, not back to where it was.
    focusBeforePanel_.reset();
    closeLinkedPanels();
    applyDockPreference(true);

    if (historyWindow_) {
        if (historyWindow_->isMinimized())
            historyWindow_->showNormal();
        historyWindow_->show();
        historyWindow_->raise();
        historyWindow_->activateWindow();
        return;
    }

    ClipboardMainWindow* window = makeMainWindow();
    connect(window, &ClipboardMainWindow::willClose, this, [this](ClipboardMainWindow* closing) { windowWillClose(closing); });
    window->resize(ClipboardMainWindow::defaultWidth, ClipboardMainWindow::defaultHeight);
    window->centreOnMainScreen();
    historyWindow_ = window;
    window->show();
    window->raise();
    window->activateWindow();
}

ClipboardAppDelegate::TerminateReply ClipboardAppDelegate::applicationShouldTerminate(TerminationReason reason)
{
    if (reason == TerminationReason::updateExchange) {
        // The installer waits a few seconds for the end: copies still waiting get one try,
        // and those it cannot save are told of at the next start.
        (void)ClipboardSharedModel::shared().saveBeforeEnding(false);
        performUpdateExit();
        return TerminateReply::now;
    }
    if (reason == TerminationReason::sessionEnd || completeQuitRequested) {
        // Copies that could not be saved get one more try. Those still not saved are lost
        // with the program: the user decides, unless the session ends (which waits for no
        // answer: the loss is logged and told at the next start).
        const bool lossAccepted = std::exchange(quitDespiteUnsavedCopies_, false);
        ClipboardModel& model = ClipboardSharedModel::shared();
        if (reason == TerminationReason::request && !lossAccepted) {
            if (const int notSaved = model.saveBeforeQuit(); notSaved > 0) {
                completeQuitRequested = false;
                askToQuitWithUnsavedCopies(notSaved, model.saveWait(), model.notSavedChangeCount() > 0);
                return TerminateReply::cancel;
            }
        } else {
            (void)model.saveBeforeEnding(lossAccepted);
        }
        performCompleteQuit();
        return TerminateReply::now;
    }

    // An ordinary request: close the main windows and go on in the tray.
    if (trayIsAvailable())
        closeWindowsForTray(this);
    else
        stayInTaskbar(this);
    return TerminateReply::cancel;
}

void ClipboardAppDelegate::closeWindowsForTray(ClipboardAppDelegate* delegate)
{
    for (ClipboardMainWindow* window : ClipboardMainWindow::all()) {
        window->close();
        window->dropContent();
    }
    if (delegate)
        delegate->historyWindow_ = nullptr;
    emptyImageCaches();
    if (delegate)
        delegate->closeLinkedPanels();
    ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::accessory);
}

void ClipboardAppDelegate::performCompleteQuit()
{
    for (ClipboardMainWindow* window : ClipboardMainWindow::all())
        window->close();
    Settings::write(UserDefaults::standard(), Settings::intentionalQuit, true);
    emptyImageCaches();
    closeLinkedPanels();
    completeQuitRequested = false;
    completedQuit_ = true;
}

void ClipboardAppDelegate::performUpdateExit()
{
    qCInfo(lcApp) << "The update installer is ending the program to exchange its folder.";
    for (ClipboardMainWindow* window : ClipboardMainWindow::all())
        window->close();
    emptyImageCaches();
    closeLinkedPanels();
    completeQuitRequested = false;
    endedForUpdate_ = true;
}

ClipboardAppDelegate::TerminationReason ClipboardAppDelegate::reasonForSignal(int signalNumber,
                                                                              const std::optional<QString>& applicationFolder)
{
    if (signalNumber == SIGTERM && applicationFolder && updateInstallerHoldsExchange(*applicationFolder))
        return TerminationReason::updateExchange;
    return TerminationReason::sessionEnd;
}

void ClipboardAppDelegate::terminate(TerminationReason reason)
{
    ClipboardAppDelegate* delegate = shared();
    if (!delegate)
        return;
    if (delegate->applicationShouldTerminate(reason) != TerminateReply::now)
        return;
    // Qt keeps an exit asked with no loop running for the next loop to start, which then
    // ends at once (and the program's own loop would drop it): the end waits for the loop.
    if (eventLoopRuns_)
        QCoreApplication::exit(0);
    else
        delegate->endsWhenItsLoopStarts_ = true;
}

int ClipboardAppDelegate::runEventLoop()
{
    eventLoopRuns_ = true;
    if (std::exchange(endsWhenItsLoopStarts_, false))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    const int status = QCoreApplication::exec();
    eventLoopRuns_ = false;
    return status;
}

void ClipboardAppDelegate::sessionSaveRequested()
{
    // When the session really ends, the end reaches the process afterwards as SIGTERM or
    // as the session manager's "die" (both a complete quit), or as the display going away
    // (processWillExit()).
    sessionSaveWasRequested = true;
}

void ClipboardAppDelegate::processWillExit()
{
    // An exit after the event loop ended (the application object is gone) followed a
    // complete quit, which has recorded it already.
    if (!sessionSaveWasRequested || !QCoreApplication::instance())
        return;
    if (ClipboardAppDelegate* delegate = shared(); delegate && (delegate->completedQuit_ || delegate->endedForUpdate_))
        return;
    Settings::write(UserDefaults::standard(), Settings::intentionalQuit, true);
}

void ClipboardAppDelegate::applicationWillQuit()
{
    // An end that asked nobody (the session manager's quit): as at the session's end.
    if (!completedQuit_ && !endedForUpdate_) {
        (void)ClipboardSharedModel::shared().saveBeforeEnding(false);
        performCompleteQuit();
    }
}

void ClipboardAppDelegate::continueInMenuBar()
{
    completeQuitRequested = false;
    if (!trayIsAvailable()) {
        stayInTaskbar(shared());
        return;
    }
    closeWindowsForTray(shared());
    ClipboardActivationPolicy::hideApplication();
}

void ClipboardAppDelegate::stayInTaskbar(ClipboardAppDelegate* delegate)
{
    if (delegate)
        delegate->closeLinkedPanels();
    // Only windows that are open: a closed one has no taskbar entry to keep.
    for (ClipboardMainWindow* window : ClipboardMainWindow::all())
        if (window->isVisible())
            window->showMinimized();
    ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::regular);
    tellWhyNoTrayOnce();
}

bool ClipboardAppDelegate::keepsWindowWithoutTray(ClipboardMainWindow* window)
{
    if (!window || trayIsAvailable())
        return false;
    for (ClipboardMainWindow* other : ClipboardMainWindow::all())
        if (other != window && other->isVisible())
            return false; // another window keeps the taskbar entry
    window->showMinimized();
    ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::regular);
    tellWhyNoTrayOnce();
    return true;
}

void ClipboardAppDelegate::tellWhyNoTrayOnce()
{
    if (toldWhyNoTray)
        return;
    toldWhyNoTray = true;
    qCInfo(lcApp) << "No system tray is available; the program stays in the taskbar.";
    auto* notice = new QMessageBox(QMessageBox::Information, QLatin1String(ClipboardMainWindow::title),
                                   ClipboardL10n::string(QStringLiteral(
                                       "This desktop has no system tray, so Kelmar Clipboard History stays in the "
                                       "taskbar while it keeps your clipboard history. To end it, choose Quit Kelmar "
                                       "Clipboard History.")),
                                   QMessageBox::Ok);
    notice->setObjectName(QStringLiteral("clipboard-no-tray-notice"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setLayoutDirection(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()));
    new ClipboardAppearanceModifier(notice);
    notice->open();
}

void ClipboardAppDelegate::askToQuitWithUnsavedCopies(int notSaved, ClipboardModel::SaveWait why, bool changes)
{
    qCWarning(lcApp) << "Quitting was held up:" << notSaved << (changes ? "changes to the history" : "copies")
                     << "are not saved yet.";
    // Asked again, the question is renewed with the latest count.
    delete unsavedCopiesQuestion_.data();
    QMessageBox* question = makeUnsavedCopiesQuestion(
        notSaved, why,
        [] {
            if (ClipboardAppDelegate* delegate = shared()) {
                delegate->quitDespiteUnsavedCopies_ = true;
                completeQuitRequested = true;
                terminate();
            }
        },
        changes);
    unsavedCopiesQuestion_ = question;
    // Asked from the tray panel (its Quit), it is the panels' own dialog: above them, with
    // the keyboard, and answering it leaves them open.
    if (popover_ && popover_->panel()->isVisible()) {
        question->setParent(popover_->panel(), question->windowFlags());
        ClipboardDialogPresentation::aboveItsWindowWithTheKeyboard(question);
    }
    question->open();
}

QWidget* ClipboardAppDelegate::noTrayNotice()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("clipboard-no-tray-notice") && widget->isVisible())
            return widget;
    return nullptr;
}

bool ClipboardAppDelegate::anyMainWindowShown()
{
    const QList<ClipboardMainWindow*> windows = ClipboardMainWindow::all();
    return std::any_of(windows.begin(), windows.end(), [](ClipboardMainWindow* window) { return window->isVisible(); });
}

void ClipboardAppDelegate::applyDockPreference(bool windowIsOpen)
{
    // Without a tray the taskbar is the only way back to an open window: while any of
    // ours is shown (minimised too), the taskbar keeps its entry, whichever window asked.
    if (!trayIsAvailable() && anyMainWindowShown()) {
        ClipboardActivationPolicy::set(ClipboardActivationPolicy::Policy::regular);
        return;
    }
    const bool showInDock = Settings::read(UserDefaults::standard(), Settings::showInDock) || !trayIsAvailable();
    // A window that is still open keeps its entry when another one closes: the entry is
    // the application's, not the closing window's.
    const bool regular = (windowIsOpen || anyMainWindowShown()) && showInDock && !menuOnlyLaunch;
    ClipboardActivationPolicy::set(regular ? ClipboardActivationPolicy::Policy::regular
                                           : ClipboardActivationPolicy::Policy::accessory);
}

void ClipboardAppDelegate::dockPreferenceChanged() { applyDockPreference(true); }

void ClipboardAppDelegate::historyWindowClosed(ClipboardMainWindow*)
{
    emptyImageCaches();
    // After the window has gone.
    QTimer::singleShot(0, this, [] { applyDockPreference(false); });
}

void ClipboardAppDelegate::windowWillClose(QWidget* window)
{
    if (!window)
        return;
    if (window == historyWindow_) {
        historyWindow_->dropContent();
        emptyImageCaches();
        historyWindow_ = nullptr;
        applyDockPreference(false);
        return;
    }
    if (window == detailWindow_) {
        ClipboardDetailPanel* detail = detailWindow_;
        detail->setParent(nullptr, detail->windowFlags());
        detail->dropContent();
        emptyImageCaches();
        detailWindow_ = nullptr;
        // The next item opens a fresh panel; a closed one kept would stay a hidden window.
        detail->deleteLater();
        // The pointer may now be outside every panel without having moved.
        if (pointerDismissalTask_)
            pointerDismissalTask_->lookSoon();
    }
}

void ClipboardAppDelegate::refreshNativeMenuLanguage()
{
    ClipboardNativeMenuLocalization::update(ClipboardLanguage::storedCode());
}

void ClipboardAppDelegate::setMenuHistoryViewFactory(ClipboardMenuHistoryViewFactory factory)
{
    menuHistoryViewFactory_ = factory ? std::move(factory) : ClipboardMenuHistoryViewFactory(&ClipboardMenuHistoryView::make);
}

void ClipboardAppDelegate::setMainContentFactory(ClipboardMainWindow::ContentFactory factory)
{
    mainContentFactory_ = factory ? std::move(factory) : ClipboardMainWindow::ContentFactory(makePlaceholderMainContent);
}

void ClipboardAppDelegate::emptyImageCaches() { ClipboardSharedModel::shared().emptyImageCaches(); }

} // namespace kelmar

#include "moc_clipboard_app_delegate.cpp"
