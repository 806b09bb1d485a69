#pragma once

#include <ostream>
#include <string_view>

namespace kelmar::testing {

// Writes a text in double quotes with its line breaks and tabs escaped, so that it can
// stand in a test's name.
inline void printQuoted(std::string_view text, std::ostream* out)
{
    *out << '"';
    for (const char character : text) {
        switch (character) {
        case '\n':
            *out << "\\n";
            break;
        case '\r':
            *out << "\\r";
            break;
        case '\t':
            *out << "\\t";
            break;
        default:
            *out << character;
        }
    }
    *out << '"';
}

} // namespace kelmar::testing
