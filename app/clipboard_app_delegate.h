#pragma once

#include "app/clipboard_app_services.h"
#include "app/clipboard_detail_panel.h"
#include "app/clipboard_launch_options.h"
#include "app/clipboard_main_window.h"
#include "history-views/clipboard_menu_history_host.h"
#include "app/clipboard_panel_geometry.h"
#include "app/clipboard_pointer_dismissal_monitor.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSessionManager;
class QWindow;

namespace kelmar {

class ClipboardHistoryPanel;
class ClipboardStatusItem;
struct ClipboardRecord;

// The application delegate: the launch sequence, the callback URLs, opening the full
// history window, the tray item with its panel, and the rules for quitting and for the
// taskbar presence. One per process, on the GUI thread.
class ClipboardAppDelegate final : public QObject {
    Q_OBJECT

public:
    enum class TerminateReply { now, cancel };
    // Why the application is asked to end: an ordinary request (complete only while
    // `completeQuitRequested` is set), the end of the session or of the process
    // (log-out, shut-down, SIGTERM, SIGINT, SIGHUP), which is always complete, or an
    // update installer ending it to exchange its folder: the process ends, but like a
    // crash it is no complete quit, so the watchdog reopens the application should the
    // installer not.
    enum class TerminationReason { request, sessionEnd, updateExchange };

    // The user-defaults keys the delegate owns. "showInDock" keeps the other platform's
    // name for the taskbar presence (a Dock icon there), as stored settings carry it.

    // The height of the tray panel's parts around its list.
    static constexpr int menuPopoverChromeHeight = ClipboardPanelGeometry::chromeHeight;
    // The panel opens this long after a launch with --show-clipboard-popover.
    static constexpr int showPopoverDelayMilliseconds = 800;

    // When true the next termination request really quits. Set by the Quit command and
    // the panel's Quit button; cleared by continueInMenuBar() and by the complete quit.
    static inline bool completeQuitRequested = false;
    // True after a background launch until the full history window is opened.
    static inline bool menuOnlyLaunch = false;

    ClipboardAppDelegate(ClipboardAppServices services, ClipboardLaunchOptions options, QObject* parent = nullptr);
    ~ClipboardAppDelegate() override;

    // The application's delegate, while one exists.
    static ClipboardAppDelegate* shared();

    // Launch. The single-instance rule is enforced before the delegate exists (the
    // per-user lock taken first thing in main()).
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    // Callback URLs: each "kelmar-clipboard://auth-callback…" (scheme and host compared
    // exactly) goes to the account service; the full history window opens only when one
    // of them answers the browser sign-in waiting now.
    void openURLs(const QStringList& urls);
    static bool isAccountCallbackURL(const QString& url);
    // The answer to a reopen (a second start of the program): opens the full history.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // A second start of the program asked this instance to come forward: the open main
    // window is raised; without one the full history window opens.
    void activateForSecondStart();
    // Opens or re-fronts the delegate's own main window.
    void openFullHistory();
    // Brings each shown history window (the main windows and the tray panel) to the front,
    // restoring a minimised one; hidden windows stay hidden.
    void bringHistoryWindowsForward();

    // The tray item and its panel.
    // The panel takes the keyboard as it opens (its search field first); closing it with
    // the keyboard gives the keyboard back to the window that had it before, unless that
    // window has gone.
    void toggleClipboardPopover(ClipboardStatusItem* sender);
    void closeLinkedPanels();
    void popoverDidClose();
    void startPointerDismissalMonitor();
    // The frames of the visible panels (the list panel, the detail panel).
    std::vector<QRect> visibleClipboardPanelFrames() const;
    // Whether a window opened from the panels (a dialog of theirs: Edit, a folder chooser,
    // the Quit question) is on the screen: the pointer may go to it without closing them.
    bool panelsDialogIsOpen() const;
    void updatePanelBackdrop(ClipboardDetailPanel* window, const QString& preference, const QString& defaultMode);
    void updateDetailBackdrop();
    // The given visible frame if at least 360 x 300, else the first screen's, else 0, 0, 1280 x 800.
    static QRect usableVisibleFrame(const std::optional<QRect>& frame);
    ClipboardMenuHistoryHost* makeMenuHistoryHost(const QRect& visibleFrame);
    // Shows one record in the detail panel beside the tray panel.
    void showClipboardDetail(const ClipboardRecord& record);

    // Quitting and the taskbar presence.
    TerminateReply applicationShouldTerminate(TerminationReason reason);
    // Asks the application to end (the delegate answers; a complete quit ends the event loop).
    static void terminate(TerminationReason reason = TerminationReason::request);
    // Runs the program's event loop until a complete quit ends it. An end decided before
    // the loop runs (during the launch) ends it as soon as it starts: none is lost, and
    // none is left behind where no loop runs, for a loop started later to end at once.
    int runEventLoop();
    // Whether the program ends as soon as its event loop starts.
    bool endsWhenItsLoopStarts() const { return endsWhenItsLoopStarts_; }
    // The reason a termination signal stands for: SIGTERM while an update installer holds
    // the exchange lock of the application folder (none: the program runs outside one) is
    // the update's; every other one ends the session.
    static TerminationReason reasonForSignal(int signalNumber, const std::optional<QString>& applicationFolder);
    static void continueInMenuBar();
    static void applyDockPreference(bool windowIsOpen);

    // Whether the desktop shows tray icons now. Without a tray host (GNOME without its
    // AppIndicator extension) the tray icon shows nothing, so the program keeps a taskbar
    // entry instead: windows are minimised rather than closed to the tray, "Show in
    // taskbar" off is not followed, and the user is told why once per run; a start at
    // log-in stays out of sight until the program is started again. Read at each
    // decision, so a tray host that comes or goes later is followed. Tests replace it.
    static inline std::function<bool()> trayIsAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // A main window asked by the user to close: true when it must stay, minimised, as the
    // program's last way back without a tray (and the user has been told why).
    static bool keepsWindowWithoutTray(ClipboardMainWindow* window);
    // The notice saying why the program stays in the taskbar, while it is shown.
    static QWidget* noTrayNotice();
    // The question asked when the Quit command finds copies that could not be saved,
    // while it is shown.
    QWidget* unsavedCopiesQuestion() const { return unsavedCopiesQuestion_; }
    // Set once the user has been told; for the rest of the run the notice stays away.
    static inline bool toldWhyNoTray = false;
    void dockPreferenceChanged();
    void historyWindowClosed(ClipboardMainWindow* window);
    void windowWillClose(QWidget* window);
    void refreshNativeMenuLanguage();
    // The session manager asked the application to save its data. It asks before the
    // session ends, but also at checkpoints while the session goes on, so this records
    // nothing: it only marks that an exit without the event loop's end may follow.
    void sessionSaveRequested();
    // Called by std::atexit (registered in main()): the process is exiting. After a session
    // save request an exit that skipped the complete quit is the session's end (the
    // display went away, and the toolkit exits at once), so the watchdog is told it was
    // intended; any other such exit stays one the watchdog recovers from.
    static void processWillExit();
    // Set by sessionSaveRequested(), for processWillExit().
    static inline bool sessionSaveWasRequested = false;
    // The event loop is ending for a reason of its own (the session manager told the
    // application to die): finish the complete quit if it has not run.
    void applicationWillQuit();
    // After the event loop: the application object's end waits for the background work on
    // Qt's shared thread pool without a deadline, so that work gets what is left of the
    // end's deadline here. False when some is still under way then: the process must end
    // without the application object's end (the work is abandoned).
    static bool finishBackgroundWorkWithinTheEnd(ClipboardModel& history);

    // State.
    ClipboardStatusItem* statusItem() const { return statusItem_; }
    ClipboardHistoryPanel* popover() const { return popover_.get(); }
    ClipboardMainWindow* historyWindow() const { return historyWindow_; }
    ClipboardDetailPanel* detailWindow() const { return detailWindow_; }
    ClipboardPointerDismissalMonitor* pointerDismissalTask() const { return pointerDismissalTask_; }
    int menuHistoryHeight() const { return menuHistoryHeight_; }
    bool hasCompletedQuit() const { return completedQuit_; }
    bool hasEndedForUpdate() const { return endedForUpdate_; }

    // What the panel and the main windows show: the tray panel's list view and the main
    // window's root view (a stand-in until that view exists). Tests may build others.
    void setMenuHistoryViewFactory(ClipboardMenuHistoryViewFactory factory);
    void setMainContentFactory(ClipboardMainWindow::ContentFactory factory);
    const ClipboardMainWindow::ContentFactory& mainContentFactory() const { return mainContentFactory_; }

    // Creates a main window wired to the delegate (the window group's and the delegate's own).
    ClipboardMainWindow* makeMainWindow();

private:
    void buildStatusItemAndPanel();
    // A dialog of the panels closed with the keyboard: it goes back to the panel that had
    // it last (through the window manager, or straight to the X server without one).
    void giveKeyboardBackToPanels();
    // Sizes the list and the panel for a usable visible frame.
    void sizePanel(const QRect& usableFrame);
    // Sizes them and gives the tray panel its list view: the one kept from the last
    // opening when it suits, else a new one.
    void fillPanel(const QRect& usableFrame);
    // The panel closed: its list view rests until the next opening.
    void restPanelContent();
    void performCompleteQuit();
    // The update installer's end: the windows and panels close as for a complete quit,
    // but the watchdog's flag stays as it is.
    void performUpdateExit();
    // Asks whether to quit although copies are not saved; "Quit Anyway" quits.
    void askToQuitWithUnsavedCopies(int notSaved, ClipboardModel::SaveWait why, bool changes);
    // Closes every main window (dropping its content) and the panels, empties the image
    // caches and takes the application out of the taskbar: it goes on in the tray.
    static void closeWindowsForTray(ClipboardAppDelegate* delegate);
    static void emptyImageCaches();
    // Without a tray: minimises the open main windows instead of closing them, so the
    // taskbar keeps the program's entry, and tells the user why (once).
    static void stayInTaskbar(ClipboardAppDelegate* delegate);
    // Whether any main window is shown (a minimised one counts).
    static bool anyMainWindowShown();
    static void tellWhyNoTrayOnce();
    static std::optional<QRect> screenFrameFor(const std::optional<QRect>& anchor);

    ClipboardAppServices services_;
    ClipboardLaunchOptions options_;
    ClipboardStatusItem* statusItem_ = nullptr;
    std::unique_ptr<ClipboardHistoryPanel> popover_;
    QPointer<ClipboardMainWindow> historyWindow_;
    QPointer<ClipboardDetailPanel> detailWindow_;
    QPointer<ClipboardPointerDismissalMonitor> pointerDismissalTask_;
    int menuHistoryHeight_ = ClipboardPanelGeometry::maximumHistoryHeight;

    ClipboardMenuHistoryViewFactory menuHistoryViewFactory_;
    ClipboardMainWindow::ContentFactory mainContentFactory_ = makePlaceholderMainContent;

    bool completedQuit_ = false;
    bool endedForUpdate_ = false;
    bool endsWhenItsLoopStarts_ = false;
    // Whether runEventLoop() runs the program's loop now.
    static inline bool eventLoopRuns_ = false;
    // The user chose to quit although copies are not saved: the next complete quit asks no more.
    bool quitDespiteUnsavedCopies_ = false;
    QPointer<QWidget> unsavedCopiesQuestion_;
    // A focus loss closed the panel just now; the click on the tray icon that caused it
    // must not open it again.
    QElapsedTimer focusDismissal_;
    bool panelHadFocus_ = false;
    // The last window of the panels with the keyboard (a dialog of theirs too), and the
    // last of the two panels with it: a dialog that closes gives the keyboard back there.
    QPointer<QWindow> panelsKeyboardWindow_;
    bool panelsDialogHadKeyboard_ = false;
    QPointer<QWidget> panelWithKeyboard_;
    QMetaObject::Connection panelsDialogClosing_;
    // Since the panels were asked to take the keyboard back, until one has it: the window
    // manager may meanwhile hand it to another of the program's windows (a slow machine).
    QElapsedTimer keyboardReturning_;
    // The window that had the keyboard when the panel opened (X11); it gets it back when
    // the panel closes with the keyboard, so that a paste lands where the user was.
    std::optional<std::uint32_t> focusBeforePanel_;
};

} // namespace kelmar
