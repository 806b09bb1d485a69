#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace kelmar {

// The hover tilt of the guide's cards: while the pointer moves over a card it leans
// toward the pointer (at most 2.5° about the horizontal axis and 3° about the vertical
// one, at the edges), grows by 1.2 %, shows a thin border in the accent and a white
// sheen that follows the pointer. With tilt off or reduced motion, pointer events are
// ignored and the card rests.
//
// This is the state and its geometry; OnboardingTiltEffect paints it on a widget.
struct OnboardingTilt final {
    QColor accent;
    bool reduceMotion = false;
    bool tiltEnabled = true;

    // The last pointer position over the card, in its own coordinates.
    QPointF location;
    // The card's measured size.
    QSizeF size;
    bool hovering = false;

    static constexpr double hoverScale = 1.012;
    static constexpr double cornerRadius = 16;
    static constexpr double borderWidth = 0.8;
    static constexpr double borderOpacity = 0.42;
    static constexpr double sheenOpacity = 0.14;
    // The sheen band: its width as a share of the card's and its turn.
    static constexpr double sheenWidthShare = 0.48;
    static constexpr double sheenDegrees = -18;

    // Hovering with tilt on and motion not reduced.
    bool isActive() const { return !reduceMotion && tiltEnabled && hovering; }

    struct Angles {
        double aboutHorizontal = 0; // degrees, positive: the top edge leans away
        double aboutVertical = 0;   // degrees, positive: the trailing edge leans away
        bool operator==(const Angles&) const = default;
    };
    // Both 0 unless active and measured (a card with no width or no height rests).
    Angles angles() const;
    double scale() const { return isActive() ? hoverScale : 1.0; }

    // The card's painting turned by `progress` (0: at rest, 1: fully leaning) of the
    // angles and the scale, about its centre with perspective 1.
    QTransform transform(double progress = 1.0) const;
    // A card of `size` leaning by the angles and grown by `scale`, about its centre.
    static QTransform leaning(const Angles& angles, double scale, const QSizeF& size);

    // The sheen band's sideways move: following the pointer while hovering with tilt
    // on, else a whole card width off to the leading side.
    double sheenOffset() const;
    double currentSheenOpacity() const { return hovering ? sheenOpacity : 0.0; }
    // The sheen part way through the spring that carries the card into and out of its
    // hover (`presence` 0 at rest, 1 hovering, a little past 1 as it swings): it comes in
    // from its place off the card to the pointer, and grows to its opacity, with the lean
    // and the growth. Moves within the card follow at once.
    double sheenOffset(double presence) const;
    double sheenOpacityAt(double presence) const;
    double currentBorderOpacity() const { return hovering ? borderOpacity : 0.0; }

    // Pointer events; ignored with tilt off or motion reduced. Returns whether hovering
    // changed.
    bool pointerMoved(const QPointF& position);
    bool pointerLeft();
};

} // namespace kelmar
