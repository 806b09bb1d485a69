#pragma once

class QWidget;

namespace kelmar::ClipboardPopupAppearance {

// Whether the widget is a window that pops up over another: a menu, a drop-down list, a
// completer's list or a tooltip.
bool isPopup(const QWidget* widget);

// Qt gives every window the application's colours rather than those of the window it
// opens from, so menus, drop-down lists and tooltips would stay in the desktop's light
// colours inside a dark theme. This dresses the popup in the colours of the widget it
// opens from each time it is shown (so a theme changed since it was made shows too); one
// that opens from no widget (the tray icon's menu) takes the desktop's own look. Calling
// it again for the same popup changes nothing.
void follow(QWidget* popup);

} // namespace kelmar::ClipboardPopupAppearance
