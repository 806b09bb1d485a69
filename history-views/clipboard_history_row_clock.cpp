/*
 * Decides when the history list's on-screen rows need time-driven attention and starts their
 * one-time flash. Model changes, scrolling, showing and resizing each queue one deferred look at
 * the rows inside the viewport, coalesced through a zero-delay timer. Each look records the ids of
 * the rows shown and asks the shared row motion to flash those made less than freshSeconds ago
 * that were not on screen at the previous look. Hiding the view empties that record, so the next
 * showing treats every row as new. Age redraw timing is handed to a ClipboardRowAgeClock fed by
 * the same model.
 */
#include "history-views/clipboard_history_row_clock.h"

#include "appearance/clipboard_appearance_environment.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_row_motion.h"
#include "history-views/clipboard_row_age_clock.h"

#include <QEvent>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

namespace kelmar {

ClipboardHistoryRowClock::ClipboardHistoryRowClock(QListView& view, ClipboardHistoryListModel& model,
                                                   ClipboardHistoryRowMotion& motion, QObject* parent)
    : QObject(parent), view_(view), model_(model), motion_(motion)
{
    // The age clock reads each row's creation time through the model, getting an empty value for
    // rows without a record, and reads the current time in UTC from the second function.
    ages_ = new ClipboardRowAgeClock(
        view_,
        [this](int row) -> std::optional<QDateTime> {
            const std::optional<ClipboardRecord> record = model_.recordAt(row);
            return record ? std::optional(record->createdAt.toDateTime()) : std::nullopt;
        },
        [] { return QDateTime::currentDateTimeUtc(); }, this);

    // Rows come, go and change; the list scrolls, resizes, shows and hides.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&model_, signal, this, &ClipboardHistoryRowClock::scheduleLook);
    connect(&model_, &QAbstractItemModel::dataChanged, this, &ClipboardHistoryRowClock::scheduleLook);
    connect(&model_, &QAbstractItemModel::modelReset, this, &ClipboardHistoryRowClock::scheduleLook);
    // Scrolling changes which rows are inside the viewport without any model signal, so it queues
    // a look too.
    connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this, &ClipboardHistoryRowClock::scheduleLook);
    // Show, Resize and Hide reach eventFilter through this filter.
    view_.installEventFilter(this);
}

double ClipboardHistoryRowClock::flashOpacityOf(const QUuid& id) const
{
    return motion_.transitions().value(id, ClipboardHistoryRowMotion::flashChannel, 0.0);
}

std::optional<int> ClipboardHistoryRowClock::millisecondsToNextAgeChange() const
{
    return ages_->millisecondsToNextAgeChange();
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
            // The flashes end with the rows' motion; the next showing looks afresh.
            shown_.clear();
            break;
        default:
            break;
        }
    }
    // Events are only observed here, never consumed: the view still handles each one.
    return QObject::eventFilter(watched, event);
}

void ClipboardHistoryRowClock::scheduleLook()
{
    // After the view has laid out the change.
    if (lookQueued_)
        return;
    // The flag makes many signals in one event-loop turn lead to a single look; it is cleared
    // before the look runs, so changes made during the look queue a new one.
    lookQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        lookQueued_ = false;
        lookAtShownRows();
    });
}

void ClipboardHistoryRowClock::lookAtShownRows()
{
    // A hidden list gets no look, and shown_ keeps whatever the last look or Hide left in it.
    if (!view_.isVisible())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(&view_).reduceMotion;
    const QRect area = view_.viewport()->rect();
    QSet<QUuid> shown;
    // The scan starts at the row under the viewport's top centre, or at row 0 when no row is
    // there.
    const QModelIndex first = view_.indexAt(QPoint(area.center().x(), area.top()));
    for (int row = first.isValid() ? first.row() : 0; row < model_.rowCount(); ++row) {
        const QRect rect = view_.visualRect(model_.index(row));
        // Rows lie top to bottom in model order, so once a row starts below the viewport, no later
        // row can be shown.
        if (rect.top() > area.bottom())
            break;
        if (!rect.intersects(area))
            continue;
        const std::optional<ClipboardRecord> record = model_.recordAt(row);
        if (!record)
            continue;
        shown.insert(record->id);
        // New on screen and just made: it flashes once.
        const bool fresh = record->createdAt.toDateTime().msecsTo(now) < freshSeconds * 1000;
        if (fresh && !reduceMotion && !shown_.contains(record->id)
            && !motion_.transitions().isMoving(record->id, ClipboardHistoryRowMotion::flashChannel))
            motion_.flash(record->id);
    }
    // The set is replaced rather than merged, so a fresh row that scrolls off and back on again
    // flashes a second time.
    shown_ = std::move(shown);
}

} // namespace kelmar

#include "moc_clipboard_history_row_clock.cpp"
