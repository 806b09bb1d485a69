/*
 * Replaces only the scroll bar's metrics, geometry and painting, and leaves everything else to the
 * proxied style. pixelMetric fixes the bar's thickness and the capsule's shortest length.
 * subControlRect lays out a capsule and two page areas along the track. drawComplexControl paints
 * just the capsule at the rect subControlRect gives it, so hit testing and drawing agree.
 */
#include "history-views/clipboard_slim_scroll_bar_style.h"

#include "appearance/clipboard_color_alpha.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace kelmar {

// With a null base style, QProxyStyle uses the application's style for everything not overridden
// here.
ClipboardSlimScrollBarStyle::ClipboardSlimScrollBarStyle() : QProxyStyle(nullptr) {}

int ClipboardSlimScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                             const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        // The bar is 10 pixels across, whatever the desktop style would use.
        return thickness;
    case PM_ScrollBarSliderMin:
        // The capsule never gets shorter than 28 pixels, so it stays easy to grab on long lists.
        return shortestCapsule;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ClipboardSlimScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                                  SubControl part, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const bool vertical = bar->orientation == Qt::Vertical;
    const QRect track = bar->rect;
    const int length = vertical ? track.height() : track.width();
    const int range = bar->maximum - bar->minimum;
    // The capsule is as long as the part of the content in sight, never shorter than the
    // shortest capsule; it travels over the whole track.
    int capsule = length;
    if (range > 0)
        capsule = std::clamp(int(qint64(length) * bar->pageStep / (qint64(range) + bar->pageStep)), shortestCapsule,
                             length);
    // The capsule's start maps the slider position onto length minus capsule, so at the maximum
    // value the capsule's end meets the track's end.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - capsule,
                                              bar->upsideDown);
    // Turns an offset and a size along the bar into a rect across the full thickness, for either
    // orientation.
    const auto along = [&](int from, int size) {
        return vertical ? QRect(track.left(), track.top() + from, track.width(), size)
                        : QRect(track.left() + from, track.top(), size, track.height());
    };
    switch (part) {
    case SC_ScrollBarGroove:
        return track;
    case SC_ScrollBarSlider:
        return along(start, capsule);
    case SC_ScrollBarSubPage:
        // Clicks between the track start and the capsule page back, and clicks after the capsule
        // page forward. Together with the capsule, these two areas tile the whole track.
        return along(0, start);
    case SC_ScrollBarAddPage:
        return along(start + capsule, length - start - capsule);
    default:
        return QRect(); // no arrows, no first and last buttons
    }
}

void ClipboardSlimScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                     QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // When there is nothing to scroll, no capsule is drawn and the track stays clear.
    if (bar->maximum <= bar->minimum)
        return;
    // The capsule is strong while pressed, or while the pointer is over the capsule itself.
    // Hovering elsewhere on the track does not count.
    const bool strong = bar->state.testFlag(State_Sunken)
                        || (bar->state.testFlag(State_MouseOver) && bar->activeSubControls.testFlag(SC_ScrollBarSlider));
    // The rect is inset by 2.5 in x and 2 in y. For a vertical bar 10 wide, this leaves a 5-wide
    // capsule.
    const QRectF capsule = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2.5, 2, -2.5, -2);
    // A radius of half the shorter side makes fully round ends. In the example above, that is 2.5.
    const qreal radius = std::min(capsule.width(), capsule.height()) / 2;
    // save and restore return the painter unchanged to the caller after the render hint, pen and
    // brush are set here.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(bar->palette.color(QPalette::WindowText), strong ? 0.5 : 0.3));
    painter->drawRoundedRect(capsule, radius, radius);
    painter->restore();
}

} // namespace kelmar

#include "moc_clipboard_slim_scroll_bar_style.cpp"
