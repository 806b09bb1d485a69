/*
 * Parses and writes hex colour texts. normalized checks the digits and brings them to one form.
 * components turns any text into 0 to 1 channels, falling back to "000000" when the text is
 * invalid. color, blend and luminance all read through components, while string and blend write
 * with the shared two-digit helper.
 */
#include "appearance/clipboard_hex_color.h"

#include <cmath>

namespace kelmar::ClipboardHexColor {
namespace {

bool isAsciiHexDigit(QChar character)
{
    const char16_t c = character.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Halves away from zero, as the stored texts expect (127.5 becomes 128).
int roundedByte(double value)
{
    return static_cast<int>(std::lround(value));
}

QString twoDigits(int value)
{
    // qBound clamps the value so it always gives exactly two digits; 10 becomes "0A".
    return QStringLiteral("%1").arg(qBound(0, value, 255), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::optional<QString> normalized(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    // Only 3, 6 or 8 digits pass; a 4-digit short form with alpha is rejected.
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    for (const QChar character : digits)
        if (!isAsciiHexDigit(character))
            return std::nullopt;
    if (digits.size() == 3) {
        QString doubled;
        // Each digit is written twice, so "f80" becomes "FF8800".
        for (const QChar character : digits)
            doubled += QString(2, character);
        digits = doubled;
    }
    return digits.toUpper();
}

Components components(const QString& text)
{
    const QString digits = normalized(text).value_or(QStringLiteral("000000"));
    bool ok = false;
    // Eight hex digits need at most 32 bits, well within quint64.
    quint64 number = digits.toULongLong(&ok, 16);
    if (!ok)
        number = 0;
    quint64 rgb = number;
    double alpha = 1;
    // For RRGGBBAA the low byte is alpha and the rest is RGB: "FF000080" gives red 1 and alpha
    // 128/255, about 0.502.
    if (digits.size() == 8) {
        rgb = number >> 8;
        alpha = static_cast<double>(number & 0xFF) / 255.0;
    }
    return {static_cast<double>((rgb >> 16) & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
            static_cast<double>(rgb & 0xFF) / 255.0, alpha};
}

QString string(const QColor& color)
{
    if (!color.isValid())
        return QStringLiteral("000000");
    const QColor rgb = color.toRgb();
    QString text = twoDigits(roundedByte(rgb.redF() * 255.0)) + twoDigits(roundedByte(rgb.greenF() * 255.0))
        + twoDigits(roundedByte(rgb.blueF() * 255.0));
    // A full alpha (255/255) is left out, but 254/255 is about 0.996, below 0.999, so "FE" is
    // appended.
    if (rgb.alphaF() < 0.999)
        text += twoDigits(roundedByte(rgb.alphaF() * 255.0));
    return text;
}

QString blend(const QString& first, const QString& second, double amount)
{
    const Components a = components(first);
    const Components b = components(second);
    const auto mix = [amount](double from, double to) {
        // With amount 0.5, channels 00 and FF mix to 127.5, which rounds to 128 and is written
        // "80".
        return twoDigits(roundedByte(((1.0 - amount) * from + amount * to) * 255.0));
    };
    return mix(a.red, b.red) + mix(a.green, b.green) + mix(a.blue, b.blue);
}

QColor color(const QString& text)
{
    const Components parts = components(text);
    return QColor::fromRgbF(static_cast<float>(parts.red), static_cast<float>(parts.green),
                            static_cast<float>(parts.blue), static_cast<float>(parts.alpha));
}

double luminance(const QString& text)
{
    const Components parts = components(text);
    return 0.2126 * parts.red + 0.7152 * parts.green + 0.0722 * parts.blue;
}

bool isLight(const QString& text)
{
    // Pure green has a luminance of 0.7152, so it counts as light, while pure red at 0.2126 does
    // not.
    return luminance(text) > 0.6;
}

} // namespace kelmar::ClipboardHexColor
