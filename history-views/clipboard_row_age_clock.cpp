#include "history-views/clipboard_row_age_clock.h"

#include "history-views/clipboard_relative_time.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

// Drawn just after the change, so the new text shows.
constexpr int ageChangeMarginMilliseconds = 20;

} // namespace

ClipboardRowAgeClock::ClipboardRowAgeClock(QListView& view, CreatedAt createdAt, Now now, QObject* parent)
    : QObject(parent), view_(view), createdAt_(std::move(createdAt)), now_(std::move(now)), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    // A coarse timer may fire up to 5% early, before the age it waits for has changed
    // (50 ms of a second's wait, more than the margin): the rows were drawn again unchanged
    // and the clock woke once more.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &ClipboardRowAgeClock::ageChanged);

    // Rows come, go and change; the list scrolls, resizes, shows and hides.
    if (QAbstractItemModel* model = view_.model()) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &ClipboardRowAgeClock::scheduleLook);
        connect(model, &QAbstractItemModel::dataChanged, this, &ClipboardRowAgeClock::scheduleLook);
        connect(model, &QAbstractItemModel::modelReset, this, &ClipboardRowAgeClock::scheduleLook);
    }
    connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this, &ClipboardRowAgeClock::scheduleLook);
    view_.installEventFilter(this);
}

std::optional<int> ClipboardRowAgeClock::millisecondsToNextAgeChange() const
{
    if (!timer_->isActive())
        return std::nullopt;
    return timer_->remainingTime();
}

void ClipboardRowAgeClock::ageChanged()
{
    timer_->stop();
    view_.viewport()->update();
    lookAtShownRows();
}

bool ClipboardRowAgeClock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &view_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
            scheduleLook();
            break;
        case QEvent::Hide:
            // Nothing ticks for a list nobody sees; the next showing looks afresh.
            timer_->stop();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ClipboardRowAgeClock::scheduleLook()
{
    // After the view has laid out the change.
    if (lookQueued_)
        return;
    lookQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        lookQueued_ = false;
        lookAtShownRows();
    });
}

void ClipboardRowAgeClock::lookAtShownRows()
{
    timer_->stop();
    QAbstractItemModel* model = view_.model();
    if (!view_.isVisible() || !model)
        return;
    const QDateTime now = now_();
    const QRect area = view_.viewport()->rect();
    std::optional<double> soonest;
    const QModelIndex first = view_.indexAt(QPoint(area.center().x(), area.top()));
    for (int row = first.isValid() ? first.row() : 0; row < model->rowCount(view_.rootIndex()); ++row) {
        const QRect rect = view_.visualRect(model->index(row, 0, view_.rootIndex()));
        if (rect.top() > area.bottom())
            break;
        if (!rect.intersects(area))
            continue;
        if (const std::optional<QDateTime> created = createdAt_(row)) {
            const double wait = ClipboardRelativeTime::secondsUntilChange(*created, now);
            soonest = soonest ? std::min(*soonest, wait) : wait;
        }
    }
    if (soonest) {
        const double milliseconds = std::ceil(*soonest * 1000) + ageChangeMarginMilliseconds;
        timer_->start(static_cast<int>(std::min<double>(milliseconds, longestWaitMilliseconds)));
    }
}

} // namespace kelmar

#include "moc_clipboard_row_age_clock.cpp"
