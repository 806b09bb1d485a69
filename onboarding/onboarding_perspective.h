#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <array>

namespace kelmar {

// Turns a flat element in depth and projects it back onto the screen, as a projective
// QTransform that painters apply to the element's painting.
//
// Screen coordinates run x right and y down. Angles follow the interface's habit: a
// positive turn about the horizontal axis sends the top edge away from the viewer, a
// positive turn about the vertical axis sends the trailing (right) edge away.
namespace OnboardingPerspective {

// A 3 × 3 rotation, row-major.
using Rotation = std::array<double, 9>;

Rotation identity();
// A turn by `degrees` about the axis (x, y, z) through the origin; the identity for a
// zero axis.
Rotation rotation(double x, double y, double z, double degrees);
// `first` applied before `second`.
Rotation combined(const Rotation& first, const Rotation& second);

// The painting of an element of `size` turned by `turn` about the point `anchor` (in
// the element's coordinates, depth 0), seen with `perspective` (1: the eye stands the
// element's longer side away from it; 0 or less: no perspective), then scaled by
// `scale` about the anchor. An empty size gives a flat transform.
QTransform projection(const Rotation& turn, const QSizeF& size, const QPointF& anchor, double perspective,
                      double scale = 1.0);

} // namespace OnboardingPerspective

} // namespace kelmar
