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

    ClipboardAppTheme theme;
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
};

} // namespace kelmar
