#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

struct xcb_connection_t;

namespace kelmar {

// The application the user is working in: the one that owns the active window.
//
// On X11 the active window is the root window's _NET_ACTIVE_WINDOW (set by the
// window manager); its _NET_WM_PID leads to the program through /proc/PID/exe, and
// that program (or the window's WM_CLASS) to the application's desktop entry, whose
// Name in the user's language is the application's name.
class FrontmostApplication final {
public:
    // What the X server tells about the active window.
    struct ActiveWindow final {
        std::optional<qint64> pid;  // _NET_WM_PID, when set and the window runs on this machine
        QStringList windowClasses;  // WM_CLASS instance and class names
    };

    // The active application's name; none when it is unknown or the application
    // does not run on X11.
    static std::optional<QString> localizedName();
    // The same, asked over the given X connection (on its first screen).
    static std::optional<QString> localizedName(xcb_connection_t* connection);

    // The active window; none when the window manager names none.
    static std::optional<ActiveWindow> activeWindow(xcb_connection_t* connection);
    // What a window's properties say of it: WM_CLASS and WM_CLIENT_MACHINE (strings of
    // 8-bit characters, none when unset) and _NET_WM_PID, for a window shown on the machine
    // named `hostName`. Any X client sets its own, so they may say anything.
    static ActiveWindow activeWindowOfProperties(QByteArrayView windowClass, QByteArrayView clientMachine,
                                                 std::optional<quint32> pid, const QString& hostName);
    // The program a process runs (the target of /proc/PID/exe); empty when unknown.
    static QString executablePath(qint64 pid);
};

} // namespace kelmar
