#pragma once

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_contrast.h"

#include <QPalette>
#include <QWidget>

namespace kelmar {

// A colour made readable over the widget's backgrounds, with room to spare for the
// faint tints (selected rows, count badges) drawn over them.
inline QColor readableText(const QWidget* widget, const QColor& color)
{
    constexpr double withRoomForTints = ClipboardContrast::forText + 0.5;
    return ClipboardContrast::readable(color, ClipboardAppearanceEnvironment::valuesFor(widget).textBackgrounds(),
                                       withRoomForTints);
}

// A symbol colour made recognisable over the widget's backgrounds.
inline QColor readableSymbol(const QWidget* widget, const QColor& color)
{
    constexpr double withRoomForTints = ClipboardContrast::forSymbols + 0.3;
    return ClipboardContrast::readable(color, ClipboardAppearanceEnvironment::valuesFor(widget).textBackgrounds(),
                                       withRoomForTints);
}

// The fainter text colours of the history views, taken from the widget's text colour:
// secondary (section headers, footer, action symbols) at 62 %, tertiary (a row's
// source and date) at 45 %; either is drawn stronger where a theme's backgrounds would
// leave it too faint to read.
inline QColor secondaryTextColor(const QWidget* widget)
{
    return readableText(widget, withAlpha(widget->palette().color(QPalette::WindowText), 0.62));
}

inline QColor tertiaryTextColor(const QWidget* widget)
{
    return readableText(widget, withAlpha(widget->palette().color(QPalette::WindowText), 0.45));
}

} // namespace kelmar
