#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace kelmar::ClipboardThemedSymbol {

// The colour a symbol is drawn in, asked of the widget that shows it each time the theme
// may have changed it.
using Color = std::function<QColor(const QWidget& widget)>;

// A role of the widget's palette (its enabled colour), at an opacity.
Color role(QPalette::ColorRole role, double opacity = 1.0);

// Shows the symbol as the button's icon, or as the label's picture at `size`, in
// `color`: now, and drawn again whenever the theme changes the colour (through
// ClipboardThemeFollower). A later call for the same widget replaces symbol and colour;
// an empty symbol name leaves the button or label without a picture.
void setIcon(QAbstractButton& button, const QString& symbolName, Color color);
void setPixmap(QLabel& label, const QString& symbolName, int size, Color color);

// The icon of a line edit's clear button in a palette: the cross in its placeholder colour.
QIcon clearButtonIcon(const QPalette& palette);
// The clear button of a line edit whose clear button is enabled, kept in that icon.
void followClearButton(QLineEdit& field);

} // namespace kelmar::ClipboardThemedSymbol
