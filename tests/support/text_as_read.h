#pragma once

#include <QString>

namespace kelmar::testing {

// A translated text as it reads: without the word joiners the program puts between the
// characters a line must not break (paths in right-to-left texts, Japanese phrases).
inline QString asRead(QString text)
{
    return text.remove(QChar(0x2060));
}

} // namespace kelmar::testing
