/*
 * Computes relative luminance and contrast ratios, and adjusts a colour until it reaches a minimum
 * ratio over every background in a list. ratio first composes a translucent colour over its
 * background, then compares luminances. readable tries three things in order: more alpha in steps
 * of 1/50, then opaque mixes towards black and towards white in twentieths, and last whichever
 * pure end contrasts more.
 */
#include "appearance/clipboard_contrast.h"

#include "appearance/clipboard_color_alpha.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelmar::ClipboardContrast {
namespace {

double worstRatio(const QColor& color, const QList<QColor>& backgrounds)
{
    // The search starts at the largest double so the first background always sets it. With no
    // backgrounds it would stay there, which is why readable returns early for an empty list.
    double worst = std::numeric_limits<double>::max();
    for (const QColor& background : backgrounds)
        worst = std::min(worst, ratio(color, background));
    return worst;
}

} // namespace

double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double ratio(const QColor& color, const QColor& background)
{
    const QColor opaqueBackground = background.toRgb();
    const double a = luminance(composedOver(color.toRgb(), opaqueBackground));
    const double b = luminance(opaqueBackground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readable(const QColor& color, const QList<QColor>& backgrounds, double minimum)
{
    if (backgrounds.isEmpty() || worstRatio(color, backgrounds) >= minimum)
        return color;
    QColor candidate = color.toRgb();
    // The steps start at the colour's own alpha rounded up to fiftieths. A fully opaque colour
    // tries only step 50, which leaves the colour unchanged.
    for (int step = static_cast<int>(std::ceil(candidate.alphaF() * 50)); step <= 50; ++step) {
        candidate.setAlphaF(static_cast<float>(step / 50.0));
        if (worstRatio(candidate, backgrounds) >= minimum)
            return candidate;
    }
    // Then towards black or white, whichever reaches the contrast with the smaller change
    // (over mid tones either may); the stronger of the two ends when neither does.
    const QColor opaque = candidate;
    const auto moved = [&opaque](const QColor& target, double share) {
        const auto mix = [share](double from, double to) { return static_cast<float>(from + (to - from) * share); };
        return QColor::fromRgbF(mix(opaque.redF(), target.redF()), mix(opaque.greenF(), target.greenF()),
                                mix(opaque.blueF(), target.blueF()));
    };
    for (int step = 1; step <= 20; ++step) {
        // At each share, black is tried before white, so black wins when both reach the minimum at
        // the same distance.
        for (const QColor& target : {QColor(Qt::black), QColor(Qt::white)}) {
            const QColor tried = moved(target, step / 20.0);
            if (worstRatio(tried, backgrounds) >= minimum)
                return tried;
        }
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return worstRatio(black, backgrounds) >= worstRatio(white, backgrounds) ? black : white;
}

} // namespace kelmar::ClipboardContrast
