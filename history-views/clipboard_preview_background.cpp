/*
 * Maps a panel's preference to its backdrop settings, reads them from the standard user defaults,
 * and turns stored text into a colour and a colour scheme. Only "history" selects the history
 * panel's settings; any other preference falls to the preview panel's. The output of storedMode
 * and storedHex can go straight into solidColorScheme.
 */
#include "history-views/clipboard_preview_background.h"

#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

namespace kelmar::ClipboardPreviewBackground {

namespace {

bool isHistoryPanel(const QString& preference)
{
    return preference == QLatin1String("history");
}

} // namespace

const Settings::StringSetting& modeSetting(const QString& preference)
{
    return isHistoryPanel(preference) ? Settings::historyBackgroundMode : Settings::previewBackgroundMode;
}

const Settings::StringSetting& colorSetting(const QString& preference)
{
    return isHistoryPanel(preference) ? Settings::historyBackgroundColor : Settings::previewBackgroundColor;
}

QString storedMode(const QString& preference, const QString& defaultMode)
{
    (void)defaultMode; // the same as the setting's fallback
    return Settings::read(UserDefaults::standard(), modeSetting(preference));
}

QString storedHex(const QString& preference)
{
    return Settings::read(UserDefaults::standard(), colorSetting(preference));
}

std::optional<QColor> color(const QString& text)
{
    // Every "#" is removed wherever it stands, so "#20#30#40" reads like "203040", but white space
    // is trimmed only at the ends.
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('#'));
    if (digits.size() != 6)
        return std::nullopt;
    // A leading "+" is a sign, one of the six characters, as integer parsers read it:
    // "+12345" is the colour 012345. A "-" would make the number negative: no colour.
    QStringView number(digits);
    if (number.startsWith(QLatin1Char('+')))
        number = number.sliced(1);
    for (const QChar c : number)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return std::nullopt;
    // The check above leaves only hex digits, so this parse cannot fail: "203040" gives 0x203040,
    // which splits into red 32, green 48 and blue 64.
    const uint value = number.toUInt(nullptr, 16);
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::optional<ColorScheme> solidColorScheme(const QString& mode, const QString& hex)
{
    if (mode != QLatin1String("solid"))
        return std::nullopt;
    const auto solid = color(hex);
    if (!solid)
        return std::nullopt;
    // The weights apply to the gamma-encoded 0–1 channels, which are not linearised first: 808080
    // gives about 0.502 and asks for light, while 7F7F7F gives about 0.498 and asks for dark.
    const double luminance = 0.2126 * solid->redF() + 0.7152 * solid->greenF() + 0.0722 * solid->blueF();
    return luminance > 0.5 ? ColorScheme::light : ColorScheme::dark;
}

} // namespace kelmar::ClipboardPreviewBackground
