#pragma once

#include "platform/single_instance_message.h"

#include <QStringList>

#include <optional>

namespace kelmar {

// What the program was asked to do on its command line.
struct ClipboardLaunchOptions final {
    static constexpr const char* backgroundLaunchArgument = "--clipboard-background-launch";
    static constexpr const char* showPopoverArgument = "--show-clipboard-popover";

    // Started for the tray only (by the relaunch watchdog, or to open a link): no window,
    // no taskbar entry.
    bool backgroundLaunch = false;
    // Open the tray panel 0.8 s after launch.
    bool showPopover = false;
    // Absolute URLs to open (the desktop passes a kelmar-clipboard callback URL), in order.
    QStringList urls;

    // Reads the arguments after the program name. The two switches count when an argument
    // equals them exactly, anywhere; other arguments count as URLs when they carry a
    // scheme and are not switches; everything else is ignored. A start with URLs is a
    // background start: a link opens no window unless the running program's handling of
    // it does (only the callback of the sign-in waiting then brings the history forward).
    static ClipboardLaunchOptions parse(const QStringList& arguments);

    // What a second start hands to the instance already running: its URLs; else, for an
    // ordinary start, a request to come forward; a background start asks for nothing.
    std::optional<SingleInstanceMessage> handOverMessage() const;
};

} // namespace kelmar
