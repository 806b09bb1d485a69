#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

struct xcb_connection_t;

namespace kelmar::testing {

// This test process's own connection to a test display, for looking at the screen and at
// a program's windows. The end-to-end tests look many times a second while they wait for
// the program's answer; a tool process per look (a screen grab written as a PNG file and
// read back, or xdotool) cost more than the program under test did.
class XDisplayView final {
public:
    struct Window {
        QString id; // decimal, as xdotool names windows
        QRect frame; // position on the screen and size
    };

    explicit XDisplayView(const QString& display);
    ~XDisplayView();
    XDisplayView(const XDisplayView&) = delete;
    XDisplayView& operator=(const XDisplayView&) = delete;

    bool isOpen() const { return connection_ != nullptr; }
    // The whole screen; a null image when it could not be read.
    QImage picture() const;
    // The windows that name the process in _NET_WM_PID, optionally only those mapped and
    // viewable, found in the order xdotool's search finds them (each level of the tree
    // before the levels below it).
    std::vector<Window> windowsOf(qint64 pid, bool onlyVisible) const;
    // The window the window manager names active (_NET_ACTIVE_WINDOW); empty when none.
    QString activeWindow() const;

private:
    unsigned internAtom(const char* name) const;
    void collectWindowsOf(unsigned window, unsigned pidAtom, qint64 pid, bool onlyVisible,
                          std::vector<Window>& found) const;

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
};

} // namespace kelmar::testing
