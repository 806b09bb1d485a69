#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace kelmar {

struct OnboardingStyle;
class OnboardingCardFrame;

// The small pieces the guide's pages are built from.
namespace OnboardingBlocks {

// A symbol drawn in a colour at a size, for the screen's pixel ratio.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size);
// The same, as a label.
QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent);

// A fact tile (onboardingStat): the symbol in the accent, the value above the label,
// shown as written in every language.
QWidget* stat(const QString& value, const QString& label, const QString& icon, const OnboardingStyle& style,
              QWidget* parent);

// A feature line (onboardingFeature): the symbol in a 19-wide box, the title above the
// text, shown as written.
QWidget* feature(const QString& title, const QString& text, const QString& icon, const OnboardingStyle& style,
                 QWidget* parent);

// A keyboard-key glyph (keycap).
QWidget* keycap(const QString& label, const OnboardingStyle& style, QWidget* parent);

// The label of the n-th quick-copy shortcut ("Ctrl+1").
QString shortcutLabel(int number);

// The glass card (onboardingGlassCard) around a content widget: 18 of padding, at least
// 250 high, translucent fill, the colour's border at 23 %, the sheen in the top-leading
// corner, a shadow of the colour at 11 %, and the hover tilt (on only when `interactive`).
OnboardingCardFrame* glassCard(const QColor& color, bool interactive, QWidget* content, const OnboardingStyle& style,
                               bool reduceMotion, QWidget* parent);

} // namespace OnboardingBlocks

} // namespace kelmar
