#pragma once

// What the checks of every control share: which widgets are controls, and measures on
// pictures of one (how much it lays on its surface, how much of that it keeps disabled,
// how many pixels a change of state such as the focus alters).
#include <QImage>

class QWidget;

namespace kelmar::testing {

// Whether Tab stops at the widget (a scroll bar never counts, nor one that passes its
// focus to another).
bool takesTabFocus(const QWidget* widget);
// A control that takes the keys, not a surface that holds such controls (a sheet that
// keeps the keys for Escape while nothing inside has them). Those of a window of their
// own inside it (a list's popup) do not count.
bool isFocusableControl(const QWidget* widget);
// A control a person uses: it can be disabled, or it takes the keyboard.
bool isUsableControl(const QWidget* widget);

// How far apart two colours are, 0 to 441 (in RGB).
double colourDistance(QRgb a, QRgb b);

// What a control lays on the surface: every pixel's distance from the same place without
// the control (or from one colour), added up.
double inkOver(const QImage& shot, const QImage& ground);
double inkOver(const QImage& shot, QRgb ground);

// How much of its ink a control keeps disabled (1: all of it), measured on its own face:
// what differs from the colour most of its picture shows.
double inkKept(const QImage& enabled, const QImage& disabled);

// The pixels two pictures of the same place show plainly differently.
int plainlyChangedPixels(const QImage& a, const QImage& b);

// Two pictures side by side on magenta, to keep the two states of a fault together.
QImage sideBySide(const QImage& a, const QImage& b);

} // namespace kelmar::testing
