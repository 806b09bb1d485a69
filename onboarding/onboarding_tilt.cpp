#include "onboarding/onboarding_tilt.h"

#include "onboarding/onboarding_perspective.h"

#include <algorithm>

namespace kelmar {

OnboardingTilt::Angles OnboardingTilt::angles() const
{
    // A card not yet measured, or with no height, does not lean: neither side ever
    // reaches the divisions below.
    if (!isActive() || size.width() <= 0 || size.height() <= 0)
        return {};
    return {(location.y() / size.height() - 0.5) * -5.0, (location.x() / size.width() - 0.5) * 6.0};
}

QTransform OnboardingTilt::transform(double progress) const
{
    const Angles lean = angles();
    return leaning({lean.aboutHorizontal * progress, lean.aboutVertical * progress}, 1.0 + (scale() - 1.0) * progress,
                   size);
}

QTransform OnboardingTilt::leaning(const Angles& angles, double scale, const QSizeF& size)
{
    const auto turn = OnboardingPerspective::combined(OnboardingPerspective::rotation(1, 0, 0, angles.aboutHorizontal),
                                                      OnboardingPerspective::rotation(0, 1, 0, angles.aboutVertical));
    const QPointF centre(size.width() / 2, size.height() / 2);
    return OnboardingPerspective::projection(turn, size, centre, 1.0, scale);
}

double OnboardingTilt::sheenOffset() const
{
    if (hovering && tiltEnabled)
        return location.x() - 0.5 * size.width();
    return -size.width();
}

double OnboardingTilt::sheenOffset(double presence) const
{
    // From the rest, a card width off to the leading side, to the pointer's place (kept
    // after the pointer leaves, so leaving springs back from it).
    const double rest = -size.width();
    const double following = tiltEnabled ? location.x() - 0.5 * size.width() : rest;
    return rest + (following - rest) * presence;
}

double OnboardingTilt::sheenOpacityAt(double presence) const
{
    return sheenOpacity * std::clamp(presence, 0.0, 1.0);
}

bool OnboardingTilt::pointerMoved(const QPointF& position)
{
    if (reduceMotion || !tiltEnabled)
        return false;
    location = position;
    const bool changed = !hovering;
    hovering = true;
    return changed;
}

bool OnboardingTilt::pointerLeft()
{
    if (reduceMotion || !tiltEnabled)
        return false;
    const bool changed = hovering;
    hovering = false;
    return changed;
}

} // namespace kelmar
