#pragma once

#include "history/clipboard_record.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <vector>

namespace kelmar {

// Does work for the history's items ahead of the first time it is needed (folding
// previews for searches, telling code for the Code chip), a bounded slice per turn of the
// event loop, so that the first keystroke or chip costs what later ones do and no turn
// holds up a frame. Each slice asks for the next one with a zero-interval single shot;
// once every item is done nothing is scheduled until start() is called again (the
// history loaded or changed).
class ClipboardIdleWarmer final : public QObject {
    Q_OBJECT

public:
    using Items = std::function<const std::vector<ClipboardRecord>&()>;
    // Does the work for the items from `first` on, at most `budget` of them costly; the
    // position after the last item looked at.
    using Warm = std::function<std::size_t(const std::vector<ClipboardRecord>& items, std::size_t first,
                                           std::size_t budget)>;

    // Items whose work is done already cost a look each: a slice looks at no more than
    // this many times its budget, so that a long history already warm never makes one
    // turn long.
    static constexpr std::size_t lookedPerCostly = 16;

    ClipboardIdleWarmer(Items items, Warm warm, std::size_t budgetPerSlice, QObject* parent = nullptr);

    // Goes over the items again from the first, on the next turn.
    void start();
    // Whether slices are still to come.
    bool isWarming() const { return scheduled_; }

private:
    void warmSlice();

    Items items_;
    Warm warm_;
    std::size_t budgetPerSlice_;
    std::size_t next_ = 0;
    bool scheduled_ = false;
};

} // namespace kelmar
