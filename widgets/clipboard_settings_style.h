#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace kelmar {

// The fonts and text labels the settings sections share. Sizes are given as the layout's
// points (one point per device-independent pixel); every label shows plain text, so a
// text from data (a path, a name, a server's message) is never read as markup.
namespace ClipboardSettingsStyle {

enum class TextStyle { body, caption, headline, heading, mono };

// The widget's font at a size and weight.
QFont font(const QWidget* widget, double points, QFont::Weight weight = QFont::Normal);

// A plain-text label that wraps (anywhere it must: ClipboardWrappingText), in the given
// style; `secondary` fades the text colour.
QLabel* label(const QString& text, TextStyle style, bool secondary, QWidget* parent);

// The secondary text colour alpha: strong enough to keep 4.5:1 on every theme's surface.
inline constexpr double secondaryAlpha = 0.72;

// Colours a label's text as secondary (the palette's text at secondaryAlpha).
void makeSecondary(QLabel* label);

// Shows a flat push button as a link: its title in the accent colour, made readable
// (4.5:1) over the surface; follows palette changes.
void makeLink(QAbstractButton* button);

// Draws a push button filled with the accent colour (or the colour `fill` gives for the
// button, such as a system colour for its scheme), its title in black or white, whichever
// reads better on that fill; follows palette changes.
void makeProminent(QAbstractButton* button, std::function<QColor(const QWidget*)> fill = {});

// A title a button shows as written: buttons take "&" as the mark of a keyboard mnemonic,
// so a literal one ("Add & Apply Theme", a theme named "R&D") is doubled.
QString literalButtonTitle(const QString& title);

} // namespace ClipboardSettingsStyle

} // namespace kelmar
