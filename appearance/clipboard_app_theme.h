#pragma once

#include "platform/color_scheme.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace kelmar {

// The 14 curated colour themes. The raw value is the display name, the value stored
// under "clipboard.theme.curated"; it is also the theme's translation key.
class ClipboardAppTheme final {
public:
    // In picker order.
    enum Case { mint, cyber, royal, paper, violet, crimson, nordic, amber, teal, sakura, sage, graphite, cobalt, coral };
    static constexpr int caseCount = 14;

    constexpr ClipboardAppTheme(Case value) : value_(value) {}

    // Exact, case-sensitive match against the 14 display names; nothing otherwise.
    static std::optional<ClipboardAppTheme> fromRawValue(const QString& displayName);
    // A stored theme name to a theme: a display name, else a known earlier name, else mint.
    static ClipboardAppTheme resolve(const QString& storedName);
    static const std::array<ClipboardAppTheme, caseCount>& allCases();

    Case value() const { return value_; }
    QString rawValue() const;
    QString id() const { return rawValue(); }

    QColor base() const;   // window background
    QColor card() const;   // surface and card fill
    QColor accent() const; // accent and tint
    QColor sheen() const;  // second accent

    // The scheme the theme is painted in: light for paper and nordic, dark otherwise.
    ColorScheme scheme() const;

    bool operator==(const ClipboardAppTheme&) const = default;

    // An opaque sRGB colour from a hex number (bits 16-23 red, 8-15 green, 0-7 blue);
    // an empty or unparsable text gives black. Meant for the colour tables only.
    static QColor hexColor(const QString& hex);

private:
    Case value_;
};

} // namespace kelmar
