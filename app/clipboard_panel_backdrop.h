#pragma once

#include "platform/desktop_windows.h"

#include <QColor>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelmar {

// How a panel window is painted behind its content, from its backdrop setting
// ("clipboard.<history|preview>.backgroundMode" and ".backgroundColor"). Pure.
namespace ClipboardPanelBackdrop {

enum class Fill {
    windowBackground, // the window background colour of the panel's palette
    clear,            // nothing: the desktop shows through
    solid,            // the chosen colour
};

struct Decision final {
    bool opaque = false;
    Fill fill = Fill::windowBackground;
    QColor solidColor; // for solid
    bool operator==(const Decision&) const = default;
};

// "system": the window background; "transparent": clear; "solid": the colour read from
// `hex` (the window background when it does not read), opaque; any other mode (also
// "desktop"): clear while the panel lies over the desktop only, else the window
// background. Clear needs a compositing manager to show through: without one
// (`canShowThrough` false) the window background is used instead.
Decision decide(const QString& mode, const QString& hex, bool coversSomething, bool canShowThrough);

// Whether the panel covers a window that counts: an ordinary application window (layer 0)
// larger than 80 x 80, not fully transparent, meeting the panel's rectangle, and not of
// this process unless it is one of `ownWindowIds` (every visible window of ours but the
// two panels, whose text the panel's would otherwise lie on). The desktop's own window
// never counts.
bool coversSomething(const std::vector<DesktopWindows::OnScreenWindow>& windows, const QRect& panelFrame,
                     std::int64_t ownProcessId, const std::vector<std::uint32_t>& ownWindowIds);

} // namespace ClipboardPanelBackdrop

} // namespace kelmar
