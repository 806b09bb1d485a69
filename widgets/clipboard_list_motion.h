#pragma once

#include "appearance/clipboard_motion_curve.h"
#include "appearance/clipboard_transitions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QUuid>

#include <functional>
#include <optional>

class QPainter;

namespace kelmar {

class ClipboardPaintedListView;

// The motion of a painted list's rows when what it lists changes (items added, deleted,
// moved, filtered): the rows that stay slide from where they were to where they are
// now, the rows that come slide in from above while they fade in, and the rows that go
// fade out where they were (or, in a list that says so, slide up out of their place as
// they fade). The change itself takes effect at once; only its picture moves, along one
// curve (a spring).
//
// The list's owner calls capture() just before it changes the model and play() right
// after; the list paints its rows through lookOf() while isMoving(). With reduced motion,
// or while the list is hidden, neither call does anything, and hiding the list ends
// every move at once.
class ClipboardListMotion final : public QObject {
    Q_OBJECT

public:
    // How the motion tells the list's rows apart across a change.
    struct Rows {
        // The identity of a model row (a record's id, a fixed id for a section title), or
        // none for a row that never moves.
        std::function<std::optional<QUuid>(int row)> keyOf;
        // The model row that shows an identity now, or -1.
        std::function<int(const QUuid& key)> rowOf;
    };

    // How a row is drawn now: moved down by `offset` pixels, at `opacity`; a row coming in
    // is drawn only inside its own place, which it slides into from the top.
    struct Look {
        double offset = 0;
        double opacity = 1;
        bool insideItsPlace = false;
    };

    // How a row that goes leaves.
    enum class Exit { fadeInPlace, slideUpAndFade };

    ClipboardListMotion(ClipboardPaintedListView& view, Rows rows, const ClipboardMotionCurve& curve,
                        Exit exit = Exit::fadeInPlace);

    void capture();
    void play();
    // Ends every move at once.
    void settle();

    bool isMoving() const;
    Look lookOf(int row, int rowHeight) const;
    // The model rows that move now.
    const QList<int>& movingRows() const { return movingRows_; }
    // Paints the rows that went, fading out where they were.
    void paintLeaving(QPainter& painter) const;
    // Where a row that goes is drawn now, in the list's viewport, and at what opacity
    // (the first of them; for tests and pictures).
    struct LeavingLook {
        QRect place;
        double rise = 0;
        double opacity = 0;
    };
    QList<LeavingLook> leavingLooks() const;
    // How many rows fade out now, and where (in the list's content).
    int leavingCount() const { return static_cast<int>(leaving_.size()); }
    QList<QRect> leavingPlaces() const;

Q_SIGNALS:
    // The rows moved (a frame), or came to rest: the list paints again.
    void stepped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Channel { offsetChannel, entryChannel, exitChannel };
    struct Leaving {
        QUuid key;       // of the fade, not of the row
        QRect rect;      // in the list's content
        QPixmap picture; // of the row as it was
    };

    bool reducesMotion() const;
    int scrollPosition() const;
    void afterStep();

    ClipboardPaintedListView& view_;
    Rows rows_;
    ClipboardMotionCurve curve_;
    Exit exit_;
    ClipboardTransitions transitions_;
    // Taken by capture(), used by play(): where each row was (in the list's content) and
    // a picture of what was on screen.
    std::optional<QHash<QUuid, QRect>> captured_;
    QPixmap picture_;
    int pictureScroll_ = 0;
    QList<Leaving> leaving_;
    QList<int> movingRows_;
};

} // namespace kelmar
