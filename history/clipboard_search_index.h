#pragma once

#include "history/clipboard_record.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <utility>
#include <vector>

namespace kelmar {

// Case-folded copies of the previews, made the first time a search looks at an item and
// kept while its preview stays the same, so that each keystroke is a plain substring
// search. Matches what a case-insensitive QString::contains finds.
class ClipboardSearchIndex final {
public:
    // The text with every character case-folded on its own (the folding Qt's
    // case-insensitive comparisons use).
    static QString folded(const QString& text);

    // Whether the record's preview contains the already folded needle.
    bool previewContains(const ClipboardRecord& record, const QString& foldedNeedle);

    // Forgets the items no longer in the history once the index holds many more
    // entries than the history has items.
    void prune(const std::vector<ClipboardRecord>& items);
    // Forgets every item not in the history now (removed items' texts must not stay).
    void keepOnly(const std::vector<ClipboardRecord>& items);

private:
    // By item: the preview the copy was made from, and the copy.
    QHash<QUuid, std::pair<QString, QString>> folded_;
};

} // namespace kelmar
