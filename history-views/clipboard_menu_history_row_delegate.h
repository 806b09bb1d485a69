#pragma once

#include "history-views/clipboard_preview_lines.h"
#include "widgets/clipboard_row_heights.h"
#include "widgets/clipboard_row_pictures.h"

#include <QDateTime>
#include <QHash>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace kelmar {

class ClipboardHistoryRowMotion;
class ClipboardThumbnailCache;
struct ClipboardRecord;

// Paints the tray panel's rows as model rows of ClipboardMenuHistoryListModel: the
// section titles ("Pinned" with the orange pin, "Recent" with a clock, each with its count
// on a capsule of its own), and each
// record on its card: the thumbnail of an image or the source application's icon, the
// preview (two lines at most), the badges (with the "Not saved" mark and its tooltip while
// the disk is full), source and age, the copied pill, the actions
// button and the pin button, washed in the accent colour while the pointer is on it.
//
// Under the pointer a row grows by 1 % (never with reduced motion), casts a soft accent
// shadow and takes an accent edge; the copied pill grows in as it fades in; a pin that
// changes bounces. Each of these moves as the row motion says (when one is set).
class ClipboardMenuHistoryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // A record's card is this high with a one-line preview, higher with two.
    static constexpr int rowHeight = 62;
    static constexpr int titleHeight = 22;
    static constexpr int rowSpacing = 4;
    static constexpr int thumbnailPixelSize = 128;

    // The parts of a row that take the pointer.
    enum class Part { none, leading, menu, pin };

    static constexpr double hoverScale = 1.01;
    static constexpr double hoverShadowOpacity = 0.12;
    static constexpr double hoverShadowRadius = 7;
    static constexpr double hoverBorderRadius = 14;

    explicit ClipboardMenuHistoryRowDelegate(ClipboardThumbnailCache& thumbnails, QObject* parent = nullptr);

    void setRowMotion(const ClipboardHistoryRowMotion* motion) { motion_ = motion; }
    // The time the rows' ages are drawn against (the history's clock); by default the
    // system's.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // A part's rectangle in the view, for the row's rectangle there, mirrored for right
    // to left; and the part under a point.
    static QRect partRect(const QRect& itemRect, Part part, bool copied, const QFont& base,
                          Qt::LayoutDirection direction);
    static Part partAt(const QRect& itemRect, bool copied, const QFont& base, Qt::LayoutDirection direction,
                       const QPoint& point);
    // The tooltip of a part of a record's row ("Double-click to copy", "Pin item", …).
    static QString toolTip(const ClipboardRecord& record, Part part);
    // "Single-click" under "clipboard.dockCopyActivation" selects single-click copying;
    // anything else (or nothing) double-click.
    static bool singleClickCopies();
    static QFont previewFont(const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The meta line as a row of the view shows it: the source and the age after the
    // badges, in the room the row leaves them (less while the copied pill shows). When it
    // is short the source gives way first; the age stays whole while it fits alone.
    QString shownMeta(const ClipboardRecord& record, const QRect& itemRect, bool unsaved, bool copied,
                      const QFont& base) const;
    // A section title's words and its count, as drawn apart.
    QString titleWords(const QString& title) const;
    QString countText(int count) const;
    // A record's meta line as its row shows it now: its source and its age.
    QString metaText(const ClipboardRecord& record) const;

    // Lets go of the preview texts kept for measuring rows (items left the history).
    void forgetPreviewLines() { previewLines_.clear(); }
    // Keeps only the pictures of these records' rows (a closed panel keeps those it opens on).
    void keepPicturesOf(const QList<QUuid>& ids) { pictures_.keepOnly(ids); }
    // Lets go of the measured heights and the pictures of these records' rows (items that
    // left the history), and of theirs alone: a copy into a full history, which lets the
    // oldest item go, costs a look at that one item, and the new row alone is measured.
    void forgetRowsOf(const QList<QUuid>& ids)
    {
        heights_.forget(ids);
        pictures_.forget(ids);
    }
    const ClipboardRowHeights& rowHeights() const { return heights_; }

private:
    // Where a record's texts go: its preview lines and their height, the badges, the
    // meta line's height and the card's height they add up to.
    struct TextLayout {
        QStringList previewLines;
        int previewHeight = 0;
        QSize badges;
        int metaHeight = 0;
        int cardHeight = 0;
    };
    TextLayout textLayoutFor(const ClipboardRecord& record, bool unsaved, const QFont& base) const;
    // The top of the meta line in a row's own coordinates: under the preview, near the card's bottom.
    static int metaTopFor(const QRect& row, const TextLayout& layout);
    void paintTitle(QPainter& painter, const QStyleOptionViewItem& option, const QString& title, int count) const;
    // The interface language, and the labels every row and title repeats in it, each
    // made once: a lookup reads the language setting and the translation table's file
    // stamp, too much for every row of every frame. Made again when the language changes.
    const QString& language() const;
    QString separated(const QString& value) const; // "· %@"
    // The meta line's rectangle in a row's own coordinates.
    QRect metaRect(const QRect& row, const TextLayout& layout, bool copied, const QFont& base) const;
    QString metaFor(const ClipboardRecord& record, int width, const QFont& metaFont) const;
    void paintRecord(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const ClipboardRecord& record) const;
    // Everything a record's row at rest looks like, for its kept picture; none while
    // the row is pointed at, copied, current or moving (it is painted as it is then).
    std::optional<QByteArray> restingLook(const QStyleOptionViewItem& option, const QModelIndex& index,
                                       const ClipboardRecord& record) const;

    ClipboardThumbnailCache& thumbnails_;
    const ClipboardHistoryRowMotion* motion_ = nullptr;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTimeUtc(); };
    mutable ClipboardPreviewLineCache previewLines_;
    mutable ClipboardRowHeights heights_;
    mutable std::optional<QString> language_;
    mutable QHash<QString, QString> labels_;
    mutable ClipboardRowPictures pictures_;
};

} // namespace kelmar
