#pragma once

#include <QString>

class QLabel;

namespace kelmar {

// Texts from elsewhere (a server's error, an account's name or address, a file name on
// Drive) shown in a label: a label wraps only where a text has room to break, so one long
// run without a blank would take the label, and the sheet around it, as wide as the run.
// Such a run may break anywhere instead.
namespace ClipboardWrappingText {

// A run without a place to break up to this many characters stays whole (a long word, an
// address that fits a line); a longer one may break after any of its characters.
inline constexpr qsizetype longestUnbrokenRun = 30;

// A value a right-to-left text isolates (a path, an address: translations/isolated_runs.h)
// stays whole up to this many characters, so that it reads left to right on one line; the
// pieces of one broken over two lines would stand at opposite ends of them.
inline constexpr qsizetype longestWholeValue = 64;

// The text with a zero-width space after each character (grapheme cluster) of every run
// longer than longestUnbrokenRun, but inside isolated values up to longestWholeValue: the
// text shows as it was, and wraps inside such runs.
QString breakable(const QString& text);
// The text as it reads: without zero-width spaces (what was given to breakable()) and
// without the word joiners the translations put in (translations/isolated_runs.h,
// translations/japanese_phrases.h).
QString unbroken(const QString& text);

// Shows `text` (plain text) in a label that wraps, anywhere it must. What the label's
// Copy and Ctrl+C put on the clipboard is the text as given.
void setText(QLabel& label, const QString& text);

} // namespace ClipboardWrappingText

} // namespace kelmar
