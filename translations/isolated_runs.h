#pragma once

#include <QString>

namespace kelmar::IsolatedRuns {

// Text set apart inside a right-to-left sentence so that its own direction cannot
// reorder the line: U+2068 FIRST STRONG ISOLATE, the text, U+2069 POP DIRECTIONAL
// ISOLATE, kept whole as keepWhole() says.
QString isolate(const QString& value);

// The text with every isolate that holds no white space (a path, an address, a number)
// kept on one line: a U+2060 WORD JOINER at each place inside it where a line could
// break. Lines are ordered one by one, so a path broken after "~/" in a right-to-left
// paragraph shows "~/" at the far left of one line and ".local/share" at the far right
// of the next: two pieces that read as another path. Isolates with white space (a
// sentence put in) still wrap, with the isolates inside them kept whole; other text is
// left as it is.
QString keepWhole(const QString& text);

} // namespace kelmar::IsolatedRuns
