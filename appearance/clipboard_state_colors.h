#pragma once

#include <QColor>
#include <QPalette>

namespace kelmar {

// How much of its enabled colour a disabled control's text and fill keep: clearly fainter
// than when it can be used, in every look, yet still there.
inline constexpr double disabledControlOpacity = 0.42;

// Sets the colour a role shows in while its control can be used (in an active and an
// inactive window) and, from it, the colour it shows while disabled: a text (window text,
// text, button text, placeholder, link, text on the accent) fades to
// disabledControlOpacity, a button's face and a field's ground (button, base) as far
// towards the window colour (set that first). Other backgrounds keep the colour. Never set a
// control's colour for every group at once: its disabled state would then look enabled.
void setEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& color);
// The same with the surface a face or a field fades towards given: a control made before
// it is placed has the application's window colour in its palette, not its surface's.
void setEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& color, const QColor& surface);

// The same on a widget's own palette.
void setEnabledColor(QWidget& widget, QPalette::ColorRole role, const QColor& color);

} // namespace kelmar
