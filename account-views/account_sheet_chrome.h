#pragma once

class QFrame;
class QKeyEvent;
class QWidget;

namespace kelmar::AccountSheetChrome {

// The corner radius of the account's in-window sheets.
inline constexpr double cornerRadius = 16;

// A one-pixel line under a sheet's header, in the text colour at 12 %.
QFrame* divider(QWidget* sheet);
// Paints a flat band in the window colour from the sheet's top to its divider, over the
// theme's backdrop, so the header reads the same on every theme.
void paintHeaderBand(QWidget& sheet, const QFrame& divider);
// True for a plain Escape: the key that closes a sheet as its Done button does.
bool isCancelKey(const QKeyEvent& event);

} // namespace kelmar::AccountSheetChrome
