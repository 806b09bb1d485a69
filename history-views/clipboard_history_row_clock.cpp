#include "history-views/clipboard_history_row_clock.h"

#include "appearance/clipboard_appearance_environment.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_row_motion.h"
#include "history-views/clipboard_relative_time.h"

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

ClipboardHistoryRowClock::ClipboardHistoryRowClock(QListView& view, ClipboardHistoryListModel& model,
                                                   ClipboardHistoryRowMotion& motion, QObject* parent)
    : QObject(parent), view_(view), model_(model), motion_(motion), ageTimer_(new QTimer(this))
{
    ageTimer_->setSingleShot(true);
    connect(ageTimer_, &QTimer::timeout, this, [this] {
        view_.viewport()->update();
        lookAtShownRows();
    });

    // Rows come, go and change; the list scrolls, resizes, shows and hides.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&model_, signal, this, &ClipboardHistoryRowClock::scheduleLook);
    connect(&model_, &QAbstractItemModel::dataChanged, this, &ClipboardHistoryRowClock::scheduleLook);
    connect(&model_, &QAbstractItemModel::modelReset, this, &ClipboardHistoryRowClock::scheduleLook);
    connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this, &ClipboardHistoryRowClock::scheduleLook);
    view_.installEventFilter(this);
}

double ClipboardHistoryRowClock::flashOpacityOf(const QUuid& id) const
{
    return motion_.transitions().value(id, ClipboardHistoryRowMotion::flashChannel, 0.0);
}

std::optional<int> ClipboardHistoryRowClock::millisecondsToNextAgeChange() const
{
    if (!ageTimer_->isActive())
        return std::nullopt;
    return ageTimer_->remainingTime();
}

bool ClipboardHistoryRowClock::isFlashing() const
{
    return motion_.transitions().isChannelMoving(ClipboardHistoryRowMotion::flashChannel);
}

bool ClipboardHistoryRowClock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &view_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
            scheduleLook();
            break;
        case QEvent::Hide:
            // Nothing ticks for a list nobody sees (the flashes end with the rows' motion);
            // the next showing looks afresh.
            ageTimer_->stop();
            shown_.clear();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ClipboardHistoryRowClock::scheduleLook()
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

void ClipboardHistoryRowClock::lookAtShownRows()
{
    ageTimer_->stop();
    if (!view_.isVisible())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(&view_).reduceMotion;
    const QRect area = view_.viewport()->rect();
    QSet<QUuid> shown;
    std::optional<double> soonest;
    const QModelIndex first = view_.indexAt(QPoint(area.center().x(), area.top()));
    for (int row = first.isValid() ? first.row() : 0; row < model_.rowCount(); ++row) {
        const QRect rect = view_.visualRect(model_.index(row));
        if (rect.top() > area.bottom())
            break;
        if (!rect.intersects(area))
            continue;
        const std::optional<ClipboardRecord> record = model_.recordAt(row);
        if (!record)
            continue;
        shown.insert(record->id);
        const QDateTime created = record->createdAt.toDateTime();
        const double wait = ClipboardRelativeTime::secondsUntilChange(created, now);
        soonest = soonest ? std::min(*soonest, wait) : wait;
        // New on screen and just made: it flashes once.
        const bool fresh = created.msecsTo(now) < freshSeconds * 1000;
        if (fresh && !reduceMotion && !shown_.contains(record->id)
            && !motion_.transitions().isMoving(record->id, ClipboardHistoryRowMotion::flashChannel))
            motion_.flash(record->id);
    }
    shown_ = std::move(shown);
    if (soonest) {
        const double milliseconds = std::ceil(*soonest * 1000) + ageChangeMarginMilliseconds;
        ageTimer_->start(static_cast<int>(std::min<double>(milliseconds, longestWaitMilliseconds)));
    }
}

} // namespace kelmar

#include "moc_clipboard_history_row_clock.cpp"
