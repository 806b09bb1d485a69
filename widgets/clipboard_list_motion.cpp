/*
 * Animates a painted list's rows from how they stood before its model changed to how they stand
 * after. capture(), called before the change, records in content coordinates where each keyed row
 * from the viewport's top down to a screen below it is drawn, and grabs a picture of the viewport;
 * play(), called after, uses that record once. A row gone fades out as its slice of the picture, a
 * row moved slides from its old place, and a row newly in sight enters from above. The painter
 * asks lookOf() for each row and paintLeaving() for the rows gone; afterStep() follows every step.
 * With reduced motion nothing is captured, so play() does nothing.
 */
#include "widgets/clipboard_list_motion.h"

#include "appearance/clipboard_appearance_environment.h"
#include "widgets/clipboard_painted_list.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kelmar {

// Parented to the view, which owns it; the event filter watches the view for Hide.
ClipboardListMotion::ClipboardListMotion(ClipboardPaintedListView& view, Rows rows, const ClipboardMotionCurve& curve,
                                         Exit exit)
    : QObject(&view), view_(view), rows_(std::move(rows)), curve_(curve), exit_(exit)
{
    // Each step rebuilds leaving_ and movingRows_ before stepped() goes out.
    connect(&transitions_, &ClipboardTransitions::stepped, this, &ClipboardListMotion::afterStep);
    view_.installEventFilter(this);
}

bool ClipboardListMotion::reducesMotion() const
{
    return ClipboardAppearanceEnvironment::valuesFor(&view_).reduceMotion;
}

int ClipboardListMotion::scrollPosition() const
{
    return view_.verticalScrollBar()->value();
}

bool ClipboardListMotion::isMoving() const
{
    return transitions_.isMoving();
}

void ClipboardListMotion::capture()
{
    // The previous capture is dropped first, so a capture that returns early leaves play() nothing
    // to do.
    captured_.reset();
    picture_ = QPixmap();
    QAbstractItemModel* model = view_.model();
    if (!model || !view_.isVisible() || reducesMotion())
        return;
    // Where the rows are seen now, one screen above and below the list included: a row
    // that comes into the list from just below slides in from there.
    const QRect area = view_.viewport()->rect();
    // The viewport grown by its own height up and down: a 400-pixel viewport gives y from -400 to
    // 799.
    const QRect band = area.adjusted(0, -area.height(), 0, area.height());
    const int scroll = scrollPosition();
    QHash<QUuid, QRect> where;
    // The loop starts at the row at the viewport's top (y clamped to 0), or row 0 when none is
    // there, and stops at the first row below the band.
    const QModelIndex first = view_.indexAt(QPoint(area.center().x(), std::max(0, band.top())));
    const int count = model->rowCount(view_.rootIndex());
    for (int row = first.isValid() ? first.row() : 0; row < count; ++row) {
        QRect rect = view_.visualRect(model->index(row, 0, view_.rootIndex()));
        if (rect.top() > band.bottom())
            break;
        const std::optional<QUuid> key = rows_.keyOf(row);
        // A row without a key cannot be matched after the change, so it is not recorded.
        if (!key || rect.bottom() < band.top())
            continue;
        // A row whose record the store dropped already measures nothing, though it is still
        // laid out and on screen: its place runs to the next row's.
        if (rect.height() <= 0 && row + 1 < count)
            rect.setBottom(view_.visualRect(model->index(row + 1, 0, view_.rootIndex())).top() - 1);
        // A row already moving is recorded where it is drawn, so its next slide starts from what
        // is on screen; with scroll added it is in content coordinates: top 20, scroll 300 and
        // offset -12 give 308.
        const double offset = lookOf(row, rect.height()).offset;
        where.insert(*key, rect.translated(0, scroll + static_cast<int>(std::lround(offset))));
    }
    captured_ = std::move(where);
    picture_ = view_.viewport()->grab();
    pictureScroll_ = scroll;
}

void ClipboardListMotion::play()
{
    if (!captured_)
        return;
    // The capture is taken out first, so it is played at most once, even when play() returns
    // early.
    const QHash<QUuid, QRect> before = std::exchange(captured_, std::nullopt).value();
    const QPixmap picture = std::exchange(picture_, QPixmap());
    QAbstractItemModel* model = view_.model();
    if (!model || !view_.isVisible())
        return;
    const bool reduce = reducesMotion();
    const QRect area = view_.viewport()->rect();
    const int scroll = scrollPosition();
    // The picture is in device pixels, so rectangles are scaled by its ratio to cut it.
    const qreal ratio = picture.devicePixelRatio();

    for (auto was = before.cbegin(); was != before.cend(); ++was) {
        const int row = rows_.rowOf(was.key());
        if (row < 0) {
            // Gone: it fades out where it was seen, if it was seen.
            transitions_.forget(was.key());
            const QRect seen = was.value().translated(0, -pictureScroll_);
            if (seen.isEmpty() || !seen.intersects(area) || picture.isNull())
                continue;
            // Example: seen at (0, 100) sized 300 by 40, at ratio 2, is cut from (0, 200) sized
            // 600 by 80.
            const QRect inPicture(QPoint(std::lround(seen.left() * ratio), std::lround(seen.top() * ratio)),
                                  QSize(std::lround(seen.width() * ratio), std::lround(seen.height() * ratio)));
            Leaving leaving{QUuid::createUuid(), was.value(), picture.copy(inPicture)};
            leaving.picture.setDevicePixelRatio(ratio);
            // Its exit channel goes from 1 to 0 and is read as its opacity in leavingLooks().
            transitions_.moveFrom(leaving.key, exitChannel, 1, 0, curve_, reduce);
            leaving_ << std::move(leaving);
            continue;
        }
        const QRect now = view_.visualRect(model->index(row, 0, view_.rootIndex())).translated(0, scroll);
        // Old top less new, both in content coordinates: 308 and 348 give -40, so the row starts
        // 40 pixels higher and slides down to its place.
        const int moved = was.value().top() - now.top();
        if (moved != 0)
            transitions_.moveFrom(was.key(), offsetChannel, moved, 0, curve_, reduce);
    }

    // New in sight: slides in from above, fading in.
    const QModelIndex first = view_.indexAt(QPoint(area.center().x(), 0));
    const int count = model->rowCount(view_.rootIndex());
    for (int row = first.isValid() ? first.row() : 0; row < count; ++row) {
        const QRect rect = view_.visualRect(model->index(row, 0, view_.rootIndex()));
        if (rect.top() > area.bottom())
            break;
        const std::optional<QUuid> key = rows_.keyOf(row);
        // Only rows the capture did not record enter; a row recorded below the viewport that comes
        // into it only slides.
        if (key && !before.contains(*key))
            transitions_.moveFrom(*key, entryChannel, 0, 1, curve_, reduce);
    }
    // Run once now so leaving_ and movingRows_ hold the new movements before the first step.
    afterStep();
}

void ClipboardListMotion::settle()
{
    // A pending capture goes too, so play() does nothing until capture() runs again.
    captured_.reset();
    picture_ = QPixmap();
    transitions_.settle();
    afterStep();
}

ClipboardListMotion::Look ClipboardListMotion::lookOf(int row, int rowHeight) const
{
    // A row not moving, or without a key, gets the default Look. An entering row is drawn (1 -
    // entry) row heights above its place at opacity entry: entry 0.25 and height 40 put it 30
    // pixels up at a quarter opacity.
    if (!transitions_.isMoving())
        return {};
    const std::optional<QUuid> key = rows_.keyOf(row);
    if (!key)
        return {};
    const std::optional<double> entry = transitions_.movingValue(*key, entryChannel);
    const double offset = transitions_.value(*key, offsetChannel, 0);
    if (!entry)
        return Look{offset, 1, false};
    return Look{offset - (1 - *entry) * rowHeight, std::clamp(*entry, 0.0, 1.0), true};
}

QList<ClipboardListMotion::LeavingLook> ClipboardListMotion::leavingLooks() const
{
    const int scroll = scrollPosition();
    QList<LeavingLook> looks;
    for (const Leaving& leaving : leaving_) {
        const double opacity = std::clamp(transitions_.value(leaving.key, exitChannel, 0), 0.0, 1.0);
        // Leaving rows are kept in content coordinates and placed with the current scroll, so they
        // scroll with the list.
        const QRect place = leaving.rect.translated(0, -scroll);
        // Sliding out, it rises by its own height as it fades, seen only in its place.
        const double rise = exit_ == Exit::slideUpAndFade ? (1 - opacity) * place.height() : 0.0;
        // Example: opacity 0.5 and height 40 give a rise of 20 pixels.
        looks << LeavingLook{place, rise, opacity};
    }
    return looks;
}

void ClipboardListMotion::paintLeaving(QPainter& painter) const
{
    const QList<LeavingLook> looks = leavingLooks();
    // looks is built from leaving_ in its order, so one index serves both.
    for (qsizetype index = 0; index < looks.size(); ++index) {
        const LeavingLook& look = looks[index];
        if (look.opacity <= 0)
            continue;
        painter.save();
        painter.setOpacity(look.opacity);
        // While it rises it is clipped to its own place, so it does not show over the row above.
        if (look.rise != 0)
            painter.setClipRect(look.place, Qt::IntersectClip);
        painter.drawPixmap(QPointF(look.place.topLeft()) - QPointF(0, look.rise), leaving_[index].picture);
        painter.restore();
    }
}

// Unlike leavingLooks(), these places are in content coordinates, not moved by the scroll.
QList<QRect> ClipboardListMotion::leavingPlaces() const
{
    QList<QRect> places;
    for (const Leaving& leaving : leaving_)
        places << leaving.rect;
    return places;
}

void ClipboardListMotion::afterStep()
{
    // A leaving row is dropped once its exit channel has stopped.
    leaving_.removeIf([this](const Leaving& leaving) { return !transitions_.isMoving(leaving.key, exitChannel); });
    movingRows_.clear();
    // Keys with no row in the list are skipped; movingRows_ ends up ascending.
    for (const QUuid& key : transitions_.movingItems())
        if (const int row = rows_.rowOf(key); row >= 0)
            movingRows_ << row;
    std::sort(movingRows_.begin(), movingRows_.end());
    Q_EMIT stepped();
}

bool ClipboardListMotion::eventFilter(QObject* watched, QEvent* event)
{
    // Nothing moves in a list nobody sees.
    if (watched == &view_ && event->type() == QEvent::Hide) {
        // Leaving rows are cleared before settle(); the event is then passed on, not eaten.
        leaving_.clear();
        settle();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelmar

#include "moc_clipboard_list_motion.cpp"
