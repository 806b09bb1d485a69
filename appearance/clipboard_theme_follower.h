#pragma once

#include <functional>

class QWidget;

namespace kelmar::ClipboardThemeFollower {

// Runs `colour` on the widget now and again whenever the colours it draws in may have
// changed: the widget's palette or style, or the look of the themed surface it lies in.
// For what a widget is given once in colours taken from its theme (a symbol drawn into
// its icon, a text colour copied into its own palette): a panel that is kept and shown
// again, and a control that stays while the theme changes, then follow the theme like
// everything painted anew. `key` names the colouring: a later call with the same key
// replaces it. The colouring lives as long as the widget.
void follow(QWidget& widget, const char* key, std::function<void(QWidget&)> colour);

} // namespace kelmar::ClipboardThemeFollower
