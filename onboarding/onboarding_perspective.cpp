#include "onboarding/onboarding_perspective.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmar::OnboardingPerspective {

Rotation identity()
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

Rotation rotation(double x, double y, double z, double degrees)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0 || !std::isfinite(length))
        return identity();
    x /= length;
    y /= length;
    z /= length;
    // Depth grows away from the viewer, so with x right and y down the coordinates are
    // right-handed; the interface's positive turn is the mathematical negative one.
    const double angle = -degrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1 - c;
    return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
            t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
            t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

Rotation combined(const Rotation& first, const Rotation& second)
{
    Rotation result{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += second[row * 3 + k] * first[k * 3 + column];
            result[row * 3 + column] = sum;
        }
    return result;
}

QTransform projection(const Rotation& turn, const QSizeF& size, const QPointF& anchor, double perspective,
                      double scale)
{
    const double longer = std::max(size.width(), size.height());
    // A point (x, y, 0) relative to the anchor turns to (X, Y, Z) and is seen at
    // (X, Y) × d / (d + Z) with the eye d away: a projective map with w = 1 + Z / d.
    const double inverseDistance = (longer > 0 && perspective > 0) ? perspective / longer : 0.0;
    const QTransform turned(turn[0] * scale, turn[3] * scale, turn[6] * inverseDistance,
                            turn[1] * scale, turn[4] * scale, turn[7] * inverseDistance,
                            0, 0, 1);
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * turned *
           QTransform::fromTranslate(anchor.x(), anchor.y());
}

} // namespace kelmar::OnboardingPerspective
