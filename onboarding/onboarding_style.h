#pragma once

#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_color_alpha.h"

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace kelmar {

// The colours and type of the first-run guide, taken from its curated theme.
struct OnboardingStyle final {
    explicit OnboardingStyle(const ClipboardAppTheme& theme);
    // The guide in a look that is no curated theme, chosen before the guide came (the
    // desktop's dark look, a custom theme): the colours the windows show in it.
    OnboardingStyle(const ClipboardAppTheme& theme, const QColor& base, const QColor& card, const QColor& accent,
                    const QColor& sheen, ColorScheme scheme);

    // The style for the look stored now: the stored curated theme's while it is the
    // look or no look was chosen yet (the guide then makes it the look), else the look's.
    static OnboardingStyle forStoredLook(const ClipboardAppTheme& theme);

    ClipboardAppTheme theme;
    // Whether the guide shows the curated theme above (and ticks its tile).
    bool curated = true;
    ColorScheme scheme = ColorScheme::dark;
    QColor base;
    QColor card;
    QColor accent;
    QColor sheen;
    QColor primary;   // text
    QColor secondary; // captions
    QColor tertiary;
    QColor accentFace; // the prominent button's face: the accent, darkened where its text needs it
    QColor onAccent;   // the prominent button's text
    // The translucent fill of the guide's cards (no behind-window blur on this desktop).
    QColor material;
    QColor green;
    QColor orange;

    bool isLight() const;

    // The system font at a pixel size and weight; monospaced when asked.
    static QFont font(double size, QFont::Weight weight = QFont::Normal, bool monospaced = false);
    // A label in a font and colour; shown on one line unless `wraps`.
    static QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                         bool wraps = false);
    // Gives a widget tree the guide's text and window colours.
    void applyPalette(QWidget* widget) const;

private:
    void deriveColors();
};

} // namespace kelmar
