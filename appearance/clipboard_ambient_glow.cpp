/*
 * Paints the soft glow behind curated looks as two radial gradients, one centred on each top
 * corner, swapped in right-to-left layouts. The static paint() does the drawing without any mode
 * check, so appearance modifiers can call it directly for their backdrops. The widget only adds a
 * check of the stored theme mode in paintEvent and repaints when that setting changes.
 */
#include "appearance/clipboard_ambient_glow.h"

#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_native_appearance.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace kelmar {

ClipboardAmbientGlow::ClipboardAmbientGlow(QColor accent, QColor secondary, QWidget* parent)
    : QWidget(parent), accent_(accent), secondary_(secondary)
{
    // The glow is pure decoration: clicks pass through to what lies beneath it, and it never takes
    // focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // A repaint is enough on a mode change, since paintEvent reads the mode again each time.
    Settings::onChange(UserDefaults::standard(), Settings::themeMode, this, [this] { update(); });
}

void ClipboardAmbientGlow::setColors(QColor accent, QColor secondary)
{
    accent_ = accent;
    secondary_ = secondary;
    update();
}

ClipboardAmbientGlow::Radii ClipboardAmbientGlow::radii(double width)
{
    // Small widths get a floor. At 300 the radii are 280 (not 210) and 220 (not 135); at 1000 they
    // are 700 and 450.
    return {std::max(width * 0.7, 280.0), std::max(width * 0.45, 220.0)};
}

bool ClipboardAmbientGlow::drawsFor(const QString& mode)
{
    return !ClipboardNativeAppearance::resolve(mode).has_value();
}

void ClipboardAmbientGlow::paint(QPainter& painter, const QRectF& area, QColor accent, QColor secondary,
                                 Qt::LayoutDirection direction, double accentOpacity, double secondaryOpacity,
                                 const QRectF& covered)
{
    // Gradients stay centred on `area`'s corners while the fill covers `covered`, so a moved glow
    // leaves no edge.
    const QRectF filled = covered.isEmpty() ? area : covered;
    const Radii radius = radii(area.width());
    const bool rightToLeft = direction == Qt::RightToLeft;
    // Leading means the reading-start corner: the top right in right-to-left layouts.
    const QPointF leading = rightToLeft ? area.topRight() : area.topLeft();
    const QPointF trailing = rightToLeft ? area.topLeft() : area.topRight();

    painter.save();
    painter.setPen(Qt::NoPen);
    QRadialGradient first(leading, radius.leading);
    first.setColorAt(0, withAlpha(accent, strongestAccent * accentOpacity));
    first.setColorAt(0.5, withAlpha(accent, 0.055 * accentOpacity));
    first.setColorAt(1, withAlpha(accent, 0));
    painter.fillRect(filled, first);

    QRadialGradient second(trailing, radius.trailing);
    second.setColorAt(0, withAlpha(secondary, strongestSecondary * secondaryOpacity));
    second.setColorAt(1, withAlpha(secondary, 0));
    painter.fillRect(filled, second);
    painter.restore();
}

bool ClipboardAmbientGlow::drawsForStoredMode()
{
    return drawsFor(Settings::read(UserDefaults::standard(), Settings::themeMode));
}

void ClipboardAmbientGlow::paintEvent(QPaintEvent*)
{
    if (!drawsForStoredMode())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, rect(), accent_, secondary_, layoutDirection());
}

} // namespace kelmar

#include "moc_clipboard_ambient_glow.cpp"
