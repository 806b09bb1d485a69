#include "history/clipboard_idle_warmer.h"

#include <QTimer>

namespace kelmar {

ClipboardIdleWarmer::ClipboardIdleWarmer(Items items, Warm warm, std::size_t budgetPerSlice, QObject* parent)
    : QObject(parent), items_(std::move(items)), warm_(std::move(warm)), budgetPerSlice_(budgetPerSlice)
{
}

void ClipboardIdleWarmer::start()
{
    next_ = 0;
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &ClipboardIdleWarmer::warmSlice);
}

void ClipboardIdleWarmer::warmSlice()
{
    // The items are read again each turn: they may have changed in between, and a change
    // starts the walk over.
    const std::vector<ClipboardRecord>& items = items_();
    next_ = warm_(items, next_, budgetPerSlice_);
    if (next_ >= items.size()) {
        scheduled_ = false;
        return;
    }
    QTimer::singleShot(0, this, &ClipboardIdleWarmer::warmSlice);
}

} // namespace kelmar

#include "moc_clipboard_idle_warmer.cpp"
