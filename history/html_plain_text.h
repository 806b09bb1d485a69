#pragma once

#include <QByteArrayView>
#include <QString>

namespace kelmar {

// The text an HTML document or fragment shows, as a copy of it as plain text gives it:
// the kept text of a copy that a browser or an office program offers as HTML alone.
//
// Tags, comments and declarations are removed, and the content of script, style,
// title and template elements; character references are decoded (numeric ones, and
// the named ones of ordinary text); white space is folded as HTML folds it, except in
// pre and textarea; the ends of block elements and <br> become line feeds (paragraphs
// and headings a blank line), table cells are separated by tabs. Nothing is fetched or
// opened: references to style sheets, pictures or frames are tags like any other.
//
// The bytes are UTF-16 when they start with its byte-order mark or look like it (a zero
// in one of the first two bytes, as some browsers send it), else UTF-8. One pass, no
// recursion, at most `maximumLength` UTF-16 code units out (never half a surrogate pair);
// leading and trailing white space is trimmed.
QString htmlPlainText(QByteArrayView html, qsizetype maximumLength);

} // namespace kelmar
