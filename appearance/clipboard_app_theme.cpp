/*
 * Maps the fourteen curated themes to their display names and colours. Each Case value indexes two
 * tables: the colour rows here and the name array in rawValue(). Both tables must keep the enum's
 * order. resolve() turns a stored name into a theme and never fails. hexColor() turns a table
 * entry into an opaque QColor.
 */
#include "appearance/clipboard_app_theme.h"

#include "platform/localized_text.h"

namespace kelmar {
namespace {

// The four colour columns, held as hex text without a prefix and parsed on each read.
struct ThemeRow {
    const char* base;
    const char* card;
    const char* accent;
    const char* sheen;
};

// Colours in the order of ClipboardAppTheme::Case: base, card, accent, sheen.
constexpr std::array<ThemeRow, ClipboardAppTheme::caseCount> themeTable{{
    {"090B0E", "111A1B", "10B981", "34D399"},
    {"0B0D18", "15172C", "6366F1", "A855F7"},
    {"10151D", "182433", "0A84FF", "38BDF8"},
    {"F8F5EE", "F0EBDF", "059669", "D97706"},
    {"140D20", "2C1B40", "A855F7", "F33FBD"},
    {"210F19", "3C202D", "F43F5E", "D43D70"},
    {"EAF0F5", "DCE5ED", "25658A", "487C92"},
    {"1B140A", "302516", "F5B942", "E98B38"},
    {"071C21", "102D33", "22D3C5", "38BDF8"},
    {"211723", "372637", "ED9AC2", "C4A1E8"},
    {"101B16", "21362A", "A3C9A8", "73B59A"},
    {"161B22", "252D38", "A8B8CD", "7E9EBF"},
    {"0B1430", "172650", "5D8BFF", "A38AFF"},
    {"24141A", "40252A", "FF937D", "FFBA83"},
}};

// Indexes directly by the enum value, so the table rows must follow Case's order exactly.
const ThemeRow& row(ClipboardAppTheme::Case value)
{
    return themeTable[static_cast<size_t>(value)];
}

} // namespace

std::optional<ClipboardAppTheme> ClipboardAppTheme::fromRawValue(const QString& displayName)
{
    // Linear search over all fourteen themes, comparing translation keys and not translated text.
    for (const ClipboardAppTheme theme : allCases())
        if (theme.rawValue() == displayName)
            return theme;
    return std::nullopt;
}

ClipboardAppTheme ClipboardAppTheme::resolve(const QString& storedName)
{
    if (const auto theme = fromRawValue(storedName))
        return *theme;
    // Names outside the current list that still map to a theme. Anything else, including an empty
    // name, falls back to mint.
    if (storedName == u"Apple Native Dark" || storedName == u"Midnight Graphite" || storedName == u"Royal Neon")
        return royal;
    if (storedName == u"Midnight Cyber")
        return cyber;
    if (storedName == u"Warm Paper Light" || storedName == u"Warm Paper Night")
        return paper;
    return mint;
}

const std::array<ClipboardAppTheme, ClipboardAppTheme::caseCount>& ClipboardAppTheme::allCases()
{
    // The same order as Case, so allCases()[i].value() == i.
    static const std::array<ClipboardAppTheme, caseCount> cases{mint,  cyber,  royal, paper, violet,
                                                                crimson, nordic, amber, teal,  sakura,
                                                                sage,  graphite, cobalt, coral};
    return cases;
}

QString ClipboardAppTheme::rawValue() const
{
    // The display names are translation keys too: the theme pickers show them translated.
    static const std::array<QString, caseCount> names{
        KELMAR_TEXT("Doraded Uduvazer"), KELMAR_TEXT("Linear Midnight"), KELMAR_TEXT("Sonoma Sapphire"),
        KELMAR_TEXT("Warm Ivory Pro"),   KELMAR_TEXT("Neon Violet"),     KELMAR_TEXT("Crimson Rose"),
        KELMAR_TEXT("Nordic Frost"),     KELMAR_TEXT("Amber Gold"),      KELMAR_TEXT("Cyber Teal"),
        KELMAR_TEXT("Sakura Dusk"),      KELMAR_TEXT("Forest Sage"),     KELMAR_TEXT("Graphite Slate"),
        KELMAR_TEXT("Cobalt Pulse"),     KELMAR_TEXT("Sunset Coral"),
    };
    return names[static_cast<size_t>(value_)];
}

QColor ClipboardAppTheme::base() const
{
    return hexColor(QLatin1String(row(value_).base));
}

QColor ClipboardAppTheme::card() const
{
    return hexColor(QLatin1String(row(value_).card));
}

QColor ClipboardAppTheme::accent() const
{
    return hexColor(QLatin1String(row(value_).accent));
}

QColor ClipboardAppTheme::sheen() const
{
    return hexColor(QLatin1String(row(value_).sheen));
}

ColorScheme ClipboardAppTheme::scheme() const
{
    return value_ == paper || value_ == nordic ? ColorScheme::light : ColorScheme::dark;
}

QColor ClipboardAppTheme::hexColor(const QString& hex)
{
    // One leading '+' is dropped. Any sign still left, an empty string, or text toULongLong cannot
    // parse gives 0, which is black.
    QString digits = hex;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    bool ok = false;
    quint64 number = digits.isEmpty() || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))
        ? 0
        : digits.toULongLong(&ok, 16);
    if (!ok)
        number = 0;
    // Only the low 24 bits are used, and anything higher is masked away. For example "FF8000"
    // gives red 255, green 128, blue 0, with full alpha.
    return QColor::fromRgb(static_cast<int>((number >> 16) & 0xFF), static_cast<int>((number >> 8) & 0xFF),
                           static_cast<int>(number & 0xFF));
}

} // namespace kelmar
