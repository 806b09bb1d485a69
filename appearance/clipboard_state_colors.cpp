/*
 * Sets palette colours for the active and inactive groups and derives the disabled colour from
 * them: text roles fade by disabledControlOpacity, button and base mix towards a surface, and
 * other roles copy the colour. The shorter overloads fall back on the palette's active Window
 * colour or work on the widget's own palette.
 */
#include "appearance/clipboard_state_colors.h"

#include "appearance/clipboard_color_alpha.h"

#include <QWidget>

namespace kelmar {
namespace {

// BrightText, Link and LinkVisited count as text too, so they also fade when disabled.
bool isText(QPalette::ColorRole role)
{
    switch (role) {
    case QPalette::WindowText:
    case QPalette::Text:
    case QPalette::ButtonText:
    case QPalette::BrightText:
    case QPalette::PlaceholderText:
    case QPalette::HighlightedText:
    case QPalette::Link:
    case QPalette::LinkVisited:
        return true;
    default:
        return false;
    }
}

} // namespace

void setEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    setEnabledColor(palette, role, color, palette.color(QPalette::Active, QPalette::Window));
}

void setEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& color, const QColor& surface)
{
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    QColor disabled = color;
    if (isText(role))
        disabled = withOpacity(color, disabledControlOpacity);
    else if (role == QPalette::Button || role == QPalette::Base)
        // A button's face and a field's ground fade towards the surface they lie on, opaque:
        // styles draw a button's face from its colour without its alpha.
        disabled = mixedColor(composedOver(color, surface), surface, 1 - disabledControlOpacity);
    palette.setColor(QPalette::Disabled, role, disabled);
}

void setEnabledColor(QWidget& widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = widget.palette();
    setEnabledColor(palette, role, color);
    widget.setPalette(palette);
}

} // namespace kelmar
