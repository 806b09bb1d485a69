#pragma once

#include <QProxyStyle>

namespace kelmar {

// The tray list's scroll indicator: a slim capsule on a clear track, no arrows, fainter
// at rest and stronger under the pointer or while dragged. It is drawn in a fraction of
// the time of the desktop style's scroll bar, which a list repaints at every frame of a
// scroll. Clicks on the track page, the capsule drags, as on any scroll bar. Set on one
// scroll bar (setStyle); it takes the application's style for everything else.
class ClipboardSlimScrollBarStyle final : public QProxyStyle {
    Q_OBJECT

public:
    static constexpr int thickness = 10;
    static constexpr int shortestCapsule = 28;

    ClipboardSlimScrollBarStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace kelmar
