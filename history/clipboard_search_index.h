#pragma once

#include "history/clipboard_record.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <utility>
#include <vector>

namespace kelmar {

// Case-folded copies of the previews, made ahead of a search by warm() or the first time a
// search looks at an item, and kept while its preview stays the same, so that each
// keystroke is a plain substring search. Matches what a case-insensitive
// QString::contains finds.
class ClipboardSearchIndex final {
public:
    // The text with every character case-folded on its own (the folding Qt's
    // case-insensitive comparisons use).
    static QString folded(QString text);

    // Whether the record's preview contains the already folded needle.
    bool previewContains(const ClipboardRecord& record, const QString& foldedNeedle);
    // Folds the previews of the items from `first` on that it does not hold yet, until
    // `budget` of them were folded (or the idle warmer's bound was looked at); the
    // position after the last item looked at.
    std::size_t warm(const std::vector<ClipboardRecord>& items, std::size_t first, std::size_t budget);
    // Previews folded per idle turn: a slice costs well under a millisecond.
    static constexpr std::size_t previewsPerWarmSlice = 250;
    // Whether the record's preview, as it is now, is folded already.
    bool holds(const ClipboardRecord& record) const;

    // Forgets the items no longer in the history once the index holds many more
    // entries than the history has items.
    void prune(const std::vector<ClipboardRecord>& items);
    // Forgets every item not in the history now (removed items' texts must not stay).
    void keepOnly(const std::vector<ClipboardRecord>& items);
    // Forgets the items that left the history; every other item not in it too when the
    // index holds more items than the history (one added and removed between two looks).
    void forget(const std::vector<QUuid>& gone, const std::vector<ClipboardRecord>& items);

private:
    const QString& foldedPreview(const ClipboardRecord& record);

    // By item: the preview the copy was made from, and the copy. Texts, not previews: a
    // preview would keep the bytes of its whole index read, removed items' among them.
    QHash<QUuid, std::pair<QString, QString>> folded_;
};

} // namespace kelmar
