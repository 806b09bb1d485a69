#pragma once

#include "support/private_x_server.h"
#include "support/wait_until.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelmar::testing {

class XDisplayView;

// The defaults key a launch sets false and a complete quit sets true.
inline const QString intentionalQuitKey = QStringLiteral("clipboard.watchdog.intentionalQuit");
// The launch-at-login preference.
inline const QString launchAtLoginKey = QStringLiteral("clipboard.launchAtLogin");
// The switch of a start for the tray only.
inline const QString backgroundLaunchArgument = QStringLiteral("--clipboard-background-launch");

// A private X display for end-to-end tests of the real program: its own Xvfb server,
// optionally `trayer` as the system tray, and `xdotool` to look at and click windows.
// Each test gets its own, so tests running side by side never share a tray or a pointer.
class DesktopSession final {
public:
    static constexpr int screenWidth = 1280;
    static constexpr int screenHeight = 800;
    // The history window's width at its desktop size.
    static constexpr int mainWindowWidth = 1190;
    // The widths of the tray panel and of the detail panel beside it.
    static constexpr int trayPanelWidth = 416;
    static constexpr int detailPanelWidth = 400;

    DesktopSession();
    ~DesktopSession();

    // Empty when the session is up; otherwise why it is not (a tool missing, Xvfb failed).
    QString failure() const { return failure_; }
    QString display() const { return display_; }

    // Starts trayer docked at the top right (or aligned "left" or "center"), in place of
    // one started before; false when no tray came up.
    bool startTray(const QString& align = QStringLiteral("right"));
    // Starts openbox as the window manager (it manages the keyboard focus: which window is
    // active); false when it is not installed or did not come up.
    bool startWindowManager();
    // The window the window manager names active (xdotool's decimal id); empty when none.
    QString activeWindow() const;

    struct Window {
        QString id;
        QRect frame;
    };
    // The windows a process has on the display (by _NET_WM_PID), optionally visible ones only.
    std::vector<Window> windowsOf(qint64 pid, bool onlyVisible = true) const;
    // A visible window of the process exactly this wide (at most this wide when not exact).
    std::optional<Window> windowOfWidth(qint64 pid, int width, bool exact = true) const;

    // Focuses the window and presses keys there (xdotool key names), then waits until
    // the program's answer shows (the screen is still).
    void pressKeys(const Window& window, const QString& keys) const;
    // Opens the More menu of the history window: its button sits at the trailing end of
    // the header, below the menu bar, whose height depends on the font; the menu is a
    // window of its own, so a new window of the process tells it opened.
    bool openMoreMenu(qint64 pid, const Window& window, bool rightToLeft) const;

    // Moves the pointer there the way a mouse does (the server reports a device motion).
    void movePointer(const QPoint& point) const;
    // Puts the pointer there with no device motion (as remote desktops and xdotool's
    // absolute moves do): windows see it enter and leave, nothing else.
    void warpPointer(const QPoint& point) const;
    void click(const QPoint& point) const;
    // Waits until the screen stops changing: its picture stays the same for a quarter of
    // a second (longer than any frame of an animation or a repaint after input takes).
    // For the program's answer to input or its first paint, which another process shows.
    bool waitUntilStill(int timeoutMilliseconds = 15000) const;
    // Waits until the screen differs from `before` by more than a text caret's blink: the
    // program's answer to input has begun to show. With `serveEvents` false this process's event loop does not run
    // meanwhile, so its fake servers keep a request waiting and a busy state stays up.
    bool waitUntilChangedFrom(const QImage& before, bool serveEvents = true, int timeoutMilliseconds = 15000) const;
    // Focuses the window, presses keys there and waits for the program's answer: the
    // screen changes, then comes to rest. False when nothing changed.
    bool pressKeysAndWaitForAnswer(const Window& window, const QString& keys) const;
    // A picture of the whole screen; a null image when it could not be taken.
    QImage picture() const;
    // The same, also saved as a PNG file there (for a person to look at).
    QImage picture(const QString& path) const;
    bool screenshot(const QString& path) const;

    // Runs a tool on this display and returns its standard output.
    QString run(const QString& program, const QStringList& arguments) const;

private:
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<XDisplayView> view_;
    std::unique_ptr<QProcess> tray_;
    std::unique_ptr<QProcess> windowManager_;
    std::unique_ptr<QTemporaryDir> windowManagerHome_;
    QString display_;
    QString failure_;
};

// A fresh home for the application: XDG folders, a private runtime folder, and the
// history key in the key file (so no keyring is needed).
class ApplicationHome final {
public:
    ApplicationHome();

    QString path() const { return folder_.path(); }
    QProcessEnvironment environment(const DesktopSession& session) const;
    // The value stored under a key in the application's defaults file, if any.
    std::optional<bool> storedBool(const QString& key) const;
    std::optional<nlohmann::json> storedValue(const QString& key) const;
    // Whether the program with that process id logged a line holding `text`: in the journal
    // where the session has one, else in the log file under the home's state folder.
    bool logged(qint64 pid, const QByteArray& text) const;
    // Whether it logged a painting fault (a painter begun on a device another painter holds,
    // or used without having begun): whatever that painter was to draw is lost.
    bool loggedAPaintingFault(qint64 pid) const;
    // Writes a value into the defaults file while the application is not running.
    void storeBool(const QString& key, bool value) const;
    void storeString(const QString& key, const QString& value) const;
    // An environment variable for the programs started from now on, over the home's own.
    void setEnvironmentValue(const QString& name, const QString& value) { extraEnvironment_.insert(name, value); }

    // Starts the application with these arguments; the process object is kept here.
    QProcess* start(const DesktopSession& session, const QStringList& arguments = {});
    // Waits until the started application has finished its launch: it wrote the watchdog
    // flag false (so the flag must be absent or true before the start). False when the
    // process ended or the time ran out first.
    bool waitForLaunch(QProcess* process, int timeoutMilliseconds = 20000) const;

private:
    void storeJson(const QString& key, const nlohmann::json& value) const;

    QTemporaryDir folder_;
    QProcessEnvironment extraEnvironment_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// The application folder the build assembled, and the program inside it.
QString applicationBundle();
QString applicationProgram();

} // namespace kelmar::testing
