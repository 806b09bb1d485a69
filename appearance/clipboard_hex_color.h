#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kelmar {

// The one parser and formatter of hex colour texts. A hex colour is RRGGBB or
// RRGGBBAA (three digits RGB are accepted and doubled); stored values are upper case
// without "#".
namespace ClipboardHexColor {

// Red, green, blue and alpha, each from 0 to 1.
struct Components final {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Components&) const = default;
};

// Trims blanks and line breaks, drops one leading "#", accepts 3, 6 or 8 ASCII hex
// digits and returns them upper case (3 digits doubled to 6); nothing otherwise.
std::optional<QString> normalized(const QString& text);

// The components of a hex text; an invalid text gives opaque black.
Components components(const QString& text);

// The colour as six upper-case hex digits, or eight when its alpha is below 0.999;
// "000000" for an invalid colour.
QString string(const QColor& color);

// Each of red, green and blue moved the given amount (0 to 1) from the first colour
// towards the second; alpha is ignored and never written. Invalid texts count as black.
QString blend(const QString& first, const QString& second, double amount);

// The sRGB colour of a hex text with its alpha as opacity (opaque black when invalid).
QColor color(const QString& text);

// 0.2126 red + 0.7152 green + 0.0722 blue of the stored components (no linearisation).
double luminance(const QString& text);
// A colour counts as light when its luminance exceeds 0.6.
bool isLight(const QString& text);

} // namespace ClipboardHexColor

} // namespace kelmar
