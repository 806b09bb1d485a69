#include "history/clipboard_search_index_warmer.h"

#include "history/clipboard_search_index.h"

#include <QTimer>

namespace kelmar {

ClipboardSearchIndexWarmer::ClipboardSearchIndexWarmer(ClipboardSearchIndex& index, Items items, QObject* parent)
    : QObject(parent), index_(index), items_(std::move(items))
{
}

void ClipboardSearchIndexWarmer::start()
{
    next_ = 0;
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &ClipboardSearchIndexWarmer::warmSlice);
}

void ClipboardSearchIndexWarmer::warmSlice()
{
    // The items are read again each turn: they may have changed in between, and a change
    // starts the walk over.
    const std::vector<ClipboardRecord>& items = items_();
    next_ = index_.warm(items, next_, previewsPerSlice);
    if (next_ >= items.size()) {
        scheduled_ = false;
        return;
    }
    QTimer::singleShot(0, this, &ClipboardSearchIndexWarmer::warmSlice);
}

} // namespace kelmar

#include "moc_clipboard_search_index_warmer.cpp"
