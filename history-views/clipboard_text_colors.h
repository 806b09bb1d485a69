#pragma once

#include "appearance/clipboard_color_alpha.h"

#include <QPalette>
#include <QWidget>

namespace kelmar {

// The fainter text colours of the history views, taken from the widget's text colour:
// secondary (section headers, footer, action symbols) at 62 %, tertiary (a row's
// source and date) at 45 %.
inline QColor secondaryTextColor(const QWidget* widget)
{
    return withAlpha(widget->palette().color(QPalette::WindowText), 0.62);
}

inline QColor tertiaryTextColor(const QWidget* widget)
{
    return withAlpha(widget->palette().color(QPalette::WindowText), 0.45);
}

} // namespace kelmar
