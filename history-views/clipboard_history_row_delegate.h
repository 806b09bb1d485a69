#pragma once

#include "history-views/clipboard_preview_lines.h"
#include "widgets/clipboard_row_heights.h"
#include "widgets/clipboard_row_pictures.h"
#include "history/clipboard_record.h"

#include <QFont>
#include <QRect>
#include <QStringList>
#include <QHash>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace kelmar {

class ClipboardHistoryRowMotion;
class ClipboardThumbnailCache;

// Where the parts of one history-window row go, in the row's own coordinates (left to
// right; a right-to-left row is mirrored when painted and hit-tested).
struct ClipboardRowLayout {
    QRect card;     // the row's rounded rectangle
    QRect icon;     // source icon, 26 x 26
    QRect preview;  // the preview's one or two lines
    QStringList previewLines;
    QRect meta;     // badges, source, "·", age; on two lines (badges and source, then the age) when they do not fit one
    int metaLineHeight = 0;
    bool metaWraps = false;
    QRect thumbnail; // image records only, 44 x 36
    int height = 0;  // the card's height
};

// The quick actions of a row, bottom-trailing: "Copied ✓", copy, pin, delete.
struct ClipboardRowActions {
    QRect pill;
    QRect copiedText; // empty while not copied
    QRect copy;
    QRect pin;
    QRect remove;
};

// Paints the history window's rows as model rows of ClipboardHistoryListModel: the source
// icon, the preview (two lines at most), the badges (with the "Not saved" mark and its
// tooltip while the disk is full), the source and the age, the
// thumbnail of an image, the Ctrl+number, the pin tint and bar, hover and selection, and
// the quick actions (while hovered or copied), each moving as the row motion says. The
// section headers are the view's own widgets; the delegate keeps their rows at the
// height it is given.
class ClipboardHistoryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Space between rows, and on either side of them.
    static constexpr int rowSpacing = 6;
    static constexpr int sideMargin = 10;
    static constexpr int gapHeight = 15;
    static constexpr int thumbnailPixelSize = 112;

    ClipboardHistoryRowDelegate(ClipboardThumbnailCache& thumbnails, QObject* parent = nullptr);

    // Where the rows' hover, selection, "Copied ✓", pin and flash are as they move; without
    // it every row is drawn at rest.
    void setRowMotion(const ClipboardHistoryRowMotion* motion) { motion_ = motion; }

    void setHeaderHeights(int pinned, int recent)
    {
        pinnedHeaderHeight_ = pinned;
        recentHeaderHeight_ = recent;
    }

    static QFont previewFont(const QFont& base);
    static QFont metaFont(const QFont& base);
    // With a cache, the preview's lines come from it when it has them. `ageRoom` is the
    // width the age may take (ageRoom()); with it, a meta line too long for one line takes
    // two, so that the source is not cut short.
    static ClipboardRowLayout layoutFor(const ClipboardRecord& record, const QFont& base, int cardWidth,
                                        ClipboardPreviewLineCache* cache = nullptr, int ageRoom = 0);
    // The widest age the interface language writes ("59 minutes ago", "11 months ago", …)
    // in the meta font: a row's height does not change as its age does. Measured once per
    // language and font.
    int ageRoom(const QFont& base) const;
    // The source as a record's row shows it: whole, or cut short where even two meta
    // lines leave it too little room; empty when the row shows none.
    QString shownSource(const ClipboardRecord& record, const QRect& itemRect, const QFont& base, bool unsaved) const;
    static ClipboardRowActions actionsFor(const QRect& card, bool copied, const QFont& base);
    // The source text: the application; empty when it is not known (the kind badge
    // already names the kind).
    static QString sourceText(const ClipboardRecord& record);

    // The card of a record row inside the row's rectangle, and the action under a point
    // of the view (in the view's viewport coordinates), mirrored for right to left.
    enum class Action { none, copy, pin, remove };
    static QRect cardIn(const QRect& itemRect);
    static Action actionAt(const QRect& itemRect, bool copied, const QFont& base, Qt::LayoutDirection direction,
                           const QPoint& point);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Lets go of the preview texts kept for measuring rows (items left the history).
    void forgetPreviewLines() { previewLines_.clear(); }
    // Lets go of the rows' measured heights (the interface language changed the texts).
    void forgetHeights() { heights_.clear(); }
    // Lets go of the rows' kept pictures (the list is no longer seen).
    void forgetPictures() { pictures_.clear(); }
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
    // Everything a record's row at rest looks like, for its kept picture; none while the
    // row is selected, pointed at, copied, current or moving (it is painted as it is then).
    std::optional<QByteArray> restingLook(const QStyleOptionViewItem& option, const QModelIndex& index,
                                       const ClipboardRecord& record) const;
    void paintRecord(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const ClipboardRecord& record) const;
    static QString fittedSource(const ClipboardRecord& record, const ClipboardRowLayout& layout, int badgesWidth,
                                const QString& age, const QFont& metaText);
    // Whether a point of the view lies on the row's "Not saved" mark.
    bool unsavedMarkContains(const QStyleOptionViewItem& option, const ClipboardRecord& record,
                             const QPoint& point) const;

    ClipboardThumbnailCache& thumbnails_;
    // Rows are measured and painted again and again (each repaint, each scroll step).
    mutable ClipboardPreviewLineCache previewLines_;
    // The rows' heights by record: a new search or chip has the list measure its rows
    // again, mostly the same ones.
    mutable ClipboardRowHeights heights_;
    mutable ClipboardRowPictures pictures_;
    mutable std::optional<int> ageRoom_;
    mutable QFont ageRoomFont_;
    const ClipboardHistoryRowMotion* motion_ = nullptr;
    int pinnedHeaderHeight_ = 30;
    int recentHeaderHeight_ = 30;
};

} // namespace kelmar
