#include "onboarding/onboarding_style.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace kelmar {

OnboardingStyle::OnboardingStyle(const ClipboardAppTheme& chosen)
    : theme(chosen), base(chosen.base()), card(chosen.card()), accent(chosen.accent()), sheen(chosen.sheen())
{
    primary = isLight() ? QColor(0x1D, 0x1D, 0x1F) : QColor(0xF5, 0xF5, 0xF7);
    secondary = withAlpha(primary, 0.62);
    tertiary = withAlpha(primary, 0.42);
    material = isLight() ? withAlpha(Qt::white, 0.5) : withAlpha(Qt::white, 0.06);
    green = isLight() ? QColor(0x28, 0xA7, 0x45) : QColor(0x32, 0xD7, 0x4B);
    orange = isLight() ? QColor(0xF5, 0x8A, 0x00) : QColor(0xFF, 0x9F, 0x0A);
}

bool OnboardingStyle::isLight() const
{
    return theme.scheme() == ColorScheme::light;
}

QFont OnboardingStyle::font(double size, QFont::Weight weight, bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

QLabel* OnboardingStyle::label(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                               bool wraps)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    return label;
}

void OnboardingStyle::applyPalette(QWidget* widget) const
{
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, base);
        palette.setColor(group, QPalette::WindowText, primary);
        palette.setColor(group, QPalette::Text, primary);
        palette.setColor(group, QPalette::ButtonText, primary);
        palette.setColor(group, QPalette::Button, card);
        palette.setColor(group, QPalette::Base, card);
        palette.setColor(group, QPalette::AlternateBase, card.lighter(110));
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Light, card.lighter(130));
        palette.setColor(group, QPalette::Midlight, card.lighter(115));
        palette.setColor(group, QPalette::Mid, card.darker(115));
        palette.setColor(group, QPalette::Dark, card.darker(140));
        palette.setColor(group, QPalette::Shadow, withAlpha(Qt::black, 0.5));
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, tertiary);
    palette.setColor(QPalette::Disabled, QPalette::Text, tertiary);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, tertiary);
    palette.setColor(QPalette::Disabled, QPalette::Button, card);
    palette.setColor(QPalette::Disabled, QPalette::Window, base);
    widget->setPalette(palette);
}

} // namespace kelmar
