#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmar {

// The plain text of an RTF document, as a rich-text item's full text.
//
// Groups are followed; destinations that hold no document text (font, colour and
// style tables, document info, pictures, headers and footers, field instructions
// and every "\*" destination) are skipped; "\'hh" bytes are read in the document's
// code page ("\ansicpg", "\mac", "\pc", "\pca"; Windows-1252 by default); "\uN"
// characters skip their "\ucN" fallback characters; "\par", "\line", "\row", "\sect"
// and "\page" become line feeds, "\tab" and "\cell" tabs. Text after the document's
// closing brace is ignored; a document cut short yields what was read.
//
// Nothing when the bytes do not begin (after white space) with "{\rtf".
std::optional<QString> rtfPlainText(const QByteArray& rtf);

} // namespace kelmar
