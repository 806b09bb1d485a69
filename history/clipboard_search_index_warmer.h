#pragma once

#include "history/clipboard_record.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <vector>

namespace kelmar {

class ClipboardSearchIndex;

// Folds the history's previews into its search index ahead of the first search, a bounded
// slice per turn of the event loop, so that the first keystroke costs what later ones do
// and no turn holds up a frame. Each slice asks for the next one with a zero-interval
// single shot; once every preview is folded nothing is scheduled until start() is called
// again (the history loaded or changed).
class ClipboardSearchIndexWarmer final : public QObject {
    Q_OBJECT

public:
    using Items = std::function<const std::vector<ClipboardRecord>&()>;

    // Previews folded per turn: a slice costs well under a millisecond.
    static constexpr std::size_t previewsPerSlice = 250;

    ClipboardSearchIndexWarmer(ClipboardSearchIndex& index, Items items, QObject* parent = nullptr);

    // Goes over the items again from the first, on the next turn.
    void start();
    // Whether slices are still to come.
    bool isWarming() const { return scheduled_; }

private:
    void warmSlice();

    ClipboardSearchIndex& index_;
    Items items_;
    std::size_t next_ = 0;
    bool scheduled_ = false;
};

} // namespace kelmar
