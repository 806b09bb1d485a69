#pragma once

#include <QByteArray>
#include <QCache>
#include <QPixmap>
#include <QString>
#include <QUuid>

#include <functional>

class QPainter;
class QRect;

namespace kelmar {

// Pictures of a painted list's rows as they look at rest, one per record. A row painted
// again as it was (a panel opened again, rows sliding while the list changes, a scroll
// back) is then one copy of pixels, instead of its card, texts and badges laid out and
// drawn anew, which is most of a frame.
//
// A picture is used only while everything the row's look depends on is as it was: the
// delegate gives a digest of all of that as `look` (its texts, colours, fonts, state), and
// the size and pixel ratio must match. Pictures are kept by the record's id and that
// digest, so nothing kept here holds the copied text itself. The pictures are kept within a budget of about three
// screens of rows, the least recently drawn going first.
class ClipboardRowPictures final {
public:
    ClipboardRowPictures();

    // Draws the row of `id` at `rect`: the picture kept for that look, or one painted now
    // by `paint` (which paints the row at the given rectangle, whose top left is 0, 0).
    void draw(QPainter& painter, const QRect& rect, qreal ratio, const QUuid& id, const QByteArray& look,
              const std::function<void(QPainter&, const QRect&)>& paint);
    // About three screens of rows of a list whose viewport is that large.
    void setBudgetFor(QSize viewport, qreal ratio);
    // Keeps only the pictures of these rows (a closed panel keeps the rows it opens on;
    // items that left the history leave no picture behind).
    void keepOnly(const QList<QUuid>& ids);
    // Lets go of the pictures of these rows (items that left the history).
    void forget(const QList<QUuid>& ids)
    {
        for (const QUuid& id : ids)
            pictures_.remove(id);
    }
    void clear() { pictures_.clear(); }
    qsizetype count() const { return pictures_.count(); }

private:
    struct Picture {
        QByteArray look;
        QPixmap pixmap;
    };
    QCache<QUuid, Picture> pictures_; // cost: kibibytes
};

} // namespace kelmar
