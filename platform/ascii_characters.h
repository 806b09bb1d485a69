#pragma once

#include <QChar>

namespace kelmar {

// Character classes of plain ASCII, for formats and names that allow nothing else
// (QChar's own isDigit and isLetter take every script's digits and letters).
constexpr bool isAsciiDigit(QChar character)
{
    return character >= u'0' && character <= u'9';
}

constexpr bool isAsciiLowerLetter(QChar character)
{
    return character >= u'a' && character <= u'z';
}

constexpr bool isAsciiUpperLetter(QChar character)
{
    return character >= u'A' && character <= u'Z';
}

constexpr bool isAsciiLetter(QChar character)
{
    return isAsciiLowerLetter(character) || isAsciiUpperLetter(character);
}

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int asciiHexValue(QChar character)
{
    if (isAsciiDigit(character))
        return character.unicode() - u'0';
    if (character >= u'a' && character <= u'f')
        return character.unicode() - u'a' + 10;
    if (character >= u'A' && character <= u'F')
        return character.unicode() - u'A' + 10;
    return -1;
}

} // namespace kelmar
