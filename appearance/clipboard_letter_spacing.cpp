/*
 * Decides whether a label may take letter spacing. The text is read as code points, and a single
 * character of one of the listed joining or hanging-line scripts turns spacing off for the whole
 * label.
 */
#include "appearance/clipboard_letter_spacing.h"

#include <QChar>
#include <QList>

#include <algorithm>

namespace kelmar {
namespace {

bool scriptBreaksWhenTracked(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Thaana:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
        return true;
    default:
        return false;
    }
}

} // namespace

bool trackingSuitsText(QStringView text)
{
    // Read as UCS-4 so a character outside the Basic Multilingual Plane is classed as one code
    // point, not as two surrogates; empty text suits tracking.
    const QList<uint> characters = text.toUcs4();
    return std::none_of(characters.begin(), characters.end(),
                        [](uint character) { return scriptBreaksWhenTracked(QChar::script(character)); });
}

QFont trackedFont(QFont font, qreal spacing, QStringView text)
{
    // The spacing is set to 0 rather than left alone, so a font that arrives already spaced loses
    // its spacing too.
    font.setLetterSpacing(QFont::AbsoluteSpacing, trackingSuitsText(text) ? spacing : 0);
    return font;
}

} // namespace kelmar
