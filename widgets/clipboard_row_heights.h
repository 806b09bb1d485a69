#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace kelmar {

// The heights of a painted list's rows, one record's at a time: measuring a row shapes its
// texts, and rows coming in (a copy) have the list measure every row again. Each height
// is kept with a digest of what it was measured for (the record, the font, the width), so
// nothing kept here holds the copied text itself.
//
// A record keeps its last two measures: a list laid out anew measures its rows without a
// scroll bar, finds they need one, and measures them again at the narrower width; with one
// measure kept, each pass would take the other's place and every row would be shaped
// twice at every layout.
class ClipboardRowHeights final {
public:
    // The height measured for `id` with that digest, if it was.
    std::optional<int> find(const QUuid& id, std::size_t digest) const;
    void remember(const QUuid& id, std::size_t digest, int height);
    // Lets go of the heights of these records' rows (items that left the history): as many
    // looks as there are records gone, however long the history.
    void forget(const QList<QUuid>& ids);
    void clear() { heights_.clear(); }
    // How many rows were measured (remembered) so far, for the benchmarks and tests.
    qsizetype measured() const { return measured_; }

private:
    struct Measure {
        std::size_t digest = 0;
        int height = -1; // none
    };
    struct Measures {
        Measure last;
        Measure before;
    };
    QHash<QUuid, Measures> heights_;
    qsizetype measured_ = 0;
};

} // namespace kelmar
