#pragma once

#include <QList>
#include <QString>
#include <QStringView>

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

// An isolate that holds no white space (a path, an address, a number): the positions of
// its opening mark and of its closing one (the text's end when it is not closed), and the
// number of characters between them.
struct Value final {
    qsizetype open = 0;
    qsizetype close = 0;
    qsizetype length = 0;
};

// Every such isolate of the text, nested ones included, in the order they open.
QList<Value> valuesWithoutWhiteSpace(QStringView text);

} // namespace kelmar::IsolatedRuns
