#pragma once

#include <QCache>
#include <QFont>
#include <QStringList>

namespace kelmar {

// An item's preview as the lists show it: the first line as much as fits the width,
// broken where the text allows, and a second line ending in "…" when the text goes on.
// A text that fits one line gives one line; an empty text gives none. The preview is one
// line of text (oneLine()): a line break in it starts no line of its own.
//
// Only as much of the text is laid out as two lines of the narrowest characters could
// hold, so a 500-character preview costs no more than a short one.
QStringList previewLines(const QString& text, const QFont& font, int width);

// The text as one line: line breaks (a line feed, a carriage return, a vertical tab, a
// form feed, a line or paragraph separator), tabs and other control characters read as
// a blank, a run of blanks as one, none at the ends; as the capture folds the white space
// of a copy's preview. (Previews kept by other versions or computers may hold them, and a
// control character drawn as a fallback font's box makes its line taller.)
QString oneLine(const QString& text);

// The preview lines of the texts laid out last, so that measuring and painting the same
// rows again (a selection moving, a row hovered) does not shape their text again. Holds
// as many texts as a few screens of rows.
class ClipboardPreviewLineCache final {
public:
    static constexpr int capacity = 256;

    QStringList lines(const QString& text, const QFont& font, int width);
    // Forgets every text (items left the history: their texts must not stay).
    void clear() { lines_.clear(); }

    struct Key {
        QString text;
        QString font;
        int width = 0;
        bool operator==(const Key&) const = default;
    };

private:
    QCache<Key, QStringList> lines_{capacity};
};

size_t qHash(const ClipboardPreviewLineCache::Key& key, size_t seed = 0);

} // namespace kelmar
