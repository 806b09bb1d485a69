/*
 * Builds the guide's colour set either from a curated theme or from the window look currently
 * resolved from the settings, then derives the text, caption and button colours so that they stay
 * readable on it. Both constructors set the scheme and the base colours first and then call
 * deriveColors, which reads them. The static helpers build fonts and labels. applyPalette pushes
 * the colours into a widget's palette.
 */
#include "onboarding/onboarding_style.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_state_colors.h"
#include "platform/desktop_appearance.h"
#include "platform/user_defaults.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace kelmar {

OnboardingStyle::OnboardingStyle(const ClipboardAppTheme& chosen)
    : theme(chosen), scheme(chosen.scheme()), base(chosen.base()), card(chosen.card()), accent(chosen.accent()),
      sheen(chosen.sheen())
{
    // This must follow the member initialisers, because deriveColors reads scheme, base, card and
    // accent.
    deriveColors();
}

OnboardingStyle::OnboardingStyle(const ClipboardAppTheme& stored, const QColor& lookBase, const QColor& lookCard,
                                 const QColor& lookAccent, const QColor& lookSheen, ColorScheme lookScheme)
    : theme(stored), curated(false), scheme(lookScheme), base(lookBase), card(lookCard), accent(lookAccent),
      sheen(lookSheen)
{
    deriveColors();
}

OnboardingStyle OnboardingStyle::forStoredLook(const ClipboardAppTheme& theme)
{
    ClipboardAppearanceInputs window;
    window.settings = ClipboardAppearanceSettings::read(UserDefaults::standard());
    const QString& mode = window.settings.mode;
    // The default desktop look counts as no choice: the guide's theme becomes the look.
    if (mode == QLatin1String(Settings::themeMode.fallback) || mode == QLatin1String("Curated")
        || mode == QLatin1String("System"))
        return OnboardingStyle(theme);
    // Both the system scheme and the observed scheme are set to the desktop's current scheme
    // before the look is resolved.
    window.systemScheme = window.observedScheme = DesktopAppearance::shared().colorScheme();
    const ClipboardResolvedAppearance look = resolveAppearance(window);
    const ColorScheme scheme = look.windowScheme.value_or(window.systemScheme);
    const QPalette desktop = ClipboardAppearanceModifier::desktopPalette(scheme);
    // A background with zero alpha counts as unset and falls back to the desktop palette's window
    // colour.
    const QColor base = look.background.alpha() > 0 ? look.background : desktop.color(QPalette::Window);
    // The card colour falls back to the look's surface colour, and then to the desktop's base
    // colour.
    const QColor card = look.card.value_or(look.surface.value_or(desktop.color(QPalette::Base)));
    const QColor accent = look.accentColor.value_or(desktop.color(QPalette::Highlight));
    // Without a sheen of its own, the look uses its accent as the sheen.
    return OnboardingStyle(theme, base, card, accent, look.sheen.value_or(accent), scheme);
}

void OnboardingStyle::deriveColors()
{
    primary = isLight() ? QColor(0x1D, 0x1D, 0x1F) : QColor(0xF5, 0xF5, 0xF7);
    material = isLight() ? withAlpha(Qt::white, 0.5) : withAlpha(Qt::white, 0.06);
    // The fainter texts are drawn stronger where this theme's background, cards or glow
    // would leave them too faint to read, with room for the tints of cards and tiles.
    const auto over = [](const QColor& top, const QColor& bottom) {
        // This composites source-over onto an opaque result. For example, white at alpha 0.5 over
        // black gives mid grey at full alpha.
        const float alpha = top.alphaF();
        return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                                top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                                top.blueF() * alpha + bottom.blueF() * (1 - alpha));
    };
    // These are the four surfaces captions may sit on: the bare base, the card material, a card at
    // 88%, and an accent tint at 16%, each flattened onto the base.
    const QList<QColor> backgrounds{base, over(material, base), over(withAlpha(card, 0.88), base),
                                    over(withAlpha(accent, 0.16), base)};
    // The target is half a ratio point above the text minimum, which leaves room for later tints
    // of cards and tiles.
    constexpr double withRoomForTints = ClipboardContrast::forText + 0.5;
    secondary = ClipboardContrast::readable(withAlpha(primary, 0.62), backgrounds, withRoomForTints);
    tertiary = ClipboardContrast::readable(withAlpha(primary, 0.42), backgrounds, withRoomForTints);
    // The prominent button: its face (drawn up to half again as light by the style) and its text,
    // white where the accent allows, else dark; a face too light or too mid-toned for
    // either is darkened until white reads on it.
    accentFace = accent;
    onAccent = ClipboardContrast::readable(Qt::white, {accentFace, accentFace.lighter(150)}, withRoomForTints);
    // The loop runs at most 20 steps, each dividing the face's value by 1.08. That leaves about
    // 1/1.08^20 ≈ 21% of it at worst. It stops once the text reaches the target contrast on the
    // face lightened by 150.
    for (int step = 0; step < 20 && ClipboardContrast::ratio(onAccent, accentFace.lighter(150)) < withRoomForTints; ++step) {
        accentFace = accentFace.darker(108);
        onAccent = ClipboardContrast::readable(Qt::white, {accentFace, accentFace.lighter(150)}, withRoomForTints);
    }
    green = isLight() ? QColor(0x28, 0xA7, 0x45) : QColor(0x32, 0xD7, 0x4B);
    orange = isLight() ? QColor(0xF5, 0x8A, 0x00) : QColor(0xFF, 0x9F, 0x0A);
}

bool OnboardingStyle::isLight() const
{
    return scheme == ColorScheme::light;
}

QFont OnboardingStyle::font(double size, QFont::Weight weight, bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // The size is rounded and kept at 1 or more: 10.5 becomes 11 and 0.2 becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

QLabel* OnboardingStyle::label(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                               bool wraps)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Plain text, so translated strings are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    setEnabledColor(palette, QPalette::WindowText, color);
    setEnabledColor(palette, QPalette::Text, color);
    label->setPalette(palette);
    return label;
}

void OnboardingStyle::applyPalette(QWidget* widget) const
{
    QPalette palette = widget->palette();
    // The window colour first: the disabled faces and fields fade towards it.
    setEnabledColor(palette, QPalette::Window, base);
    setEnabledColor(palette, QPalette::WindowText, primary);
    setEnabledColor(palette, QPalette::Text, primary);
    setEnabledColor(palette, QPalette::ButtonText, primary);
    setEnabledColor(palette, QPalette::Button, card);
    setEnabledColor(palette, QPalette::Base, card);
    setEnabledColor(palette, QPalette::AlternateBase, card.lighter(110));
    setEnabledColor(palette, QPalette::Highlight, accent);
    // Selected text uses the same colour as the prominent button's text, checked against the
    // accent above.
    setEnabledColor(palette, QPalette::HighlightedText, onAccent);
    setEnabledColor(palette, QPalette::PlaceholderText, secondary);
    setEnabledColor(palette, QPalette::Light, card.lighter(130));
    setEnabledColor(palette, QPalette::Midlight, card.lighter(115));
    setEnabledColor(palette, QPalette::Mid, card.darker(115));
    setEnabledColor(palette, QPalette::Dark, card.darker(140));
    // The shadow role gets half-transparent black in both schemes.
    setEnabledColor(palette, QPalette::Shadow, withAlpha(Qt::black, 0.5));
    widget->setPalette(palette);
}

} // namespace kelmar
