#pragma once

#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kelmar {

// What the window manager shows of the windows on the screen, read and asked for
// through the X11 window-manager conventions (EWMH). In a session without an X11
// connection (offscreen, a native Wayland platform) nothing is known: the setters do
// nothing and the readers answer empty.
namespace DesktopWindows {

// Keeps a top-level window out of the taskbar and the pager, or lists it again. Call it
// again each time the window is about to be shown: window managers drop the hint when a
// window is hidden. A window not shown yet gets the hint without a wait for the X server.
void setSkipTaskbar(QWidget* window, bool skip);
// Whether the window carries the hint (as its own window property says).
bool skipsTaskbar(QWidget* window);

// True when a compositing manager runs for the screen, so that see-through parts of a
// window show what lies behind it. Asked of the X server once; then followed as the
// compositor comes and goes, so that asking costs no wait.
bool hasCompositingManager();

// A window the window manager lists as mapped and not minimised.
struct OnScreenWindow final {
    std::uint32_t windowId = 0;
    std::optional<std::int64_t> processId;   // _NET_WM_PID, when the window names one
    QRect bounds;                            // in screen coordinates, top-left origin
    std::optional<double> alpha;             // _NET_WM_WINDOW_OPACITY as 0...1, when set
    // 0 for ordinary application windows (normal, dialog and utility windows), 1 for
    // everything above them (docks, panels, menus, notifications).
    int layer = 0;
    bool isDesktop = false;                  // the desktop's own background window
};

// The windows on the screen, bottom to top.
std::vector<OnScreenWindow> onScreenWindows();

// The X11 identifier of a top-level widget's window; 0 without X11.
std::uint32_t windowId(QWidget* window);

// The window that has the keyboard: the one the window manager names active
// (_NET_ACTIVE_WINDOW), or without one the X server's input focus; none when no window
// has it.
std::optional<std::uint32_t> activeWindow();
// The same question asked now and answered when read: the X server answers in order, so
// the answer tells the window that had the keyboard when it was asked, whatever was done
// in between (a window shown that takes the keyboard), and nothing waits for the server
// until it is read. An answer never read is dropped.
class ActiveWindowQuestion final {
public:
    ActiveWindowQuestion();
    ~ActiveWindowQuestion();
    ActiveWindowQuestion(const ActiveWindowQuestion&) = delete;
    ActiveWindowQuestion& operator=(const ActiveWindowQuestion&) = delete;

    // Waits for the answer, if it has not come yet; once only (later reads answer none).
    std::optional<std::uint32_t> answer();

private:
    struct Asked;
    std::unique_ptr<Asked> asked_;
};
// Gives the keyboard back to a window the user was working in: asks the window manager
// (a _NET_ACTIVE_WINDOW request made for the user, which focus-stealing prevention lets
// through), or without one sets the input focus. False, and nothing asked, when the
// window is gone (closed meanwhile) or, without a window manager, no longer shown.
bool activate(std::uint32_t window);

} // namespace DesktopWindows

} // namespace kelmar
