/*
 * Paints the backup's records as cards through a nested delegate, without a widget per row. The
 * delegate computes each card's rectangles left to right from the row width, and Card::placed
 * mirrors them into the row for the layout direction; painting, hit-testing and button positions
 * all use that same layout. Only the expanded card owns a real widget, preview_, a child of the
 * viewport that placePreview moves onto the delegate's preview rectangle after every layout,
 * scroll and resize. The delegate reads that widget's height for the card's size hint. Clicks,
 * keys and the context menu all act through the model or the view's signals, and each checks
 * cardsEnabled_ first.
 */
#include "drive-views/clipboard_backup_records_view.h"

#include "appearance/clipboard_icon.h"
#include "translations/clipboard_l10n.h"
#include "drive-views/clipboard_backup_card_painter.h"
#include "drive-views/clipboard_backup_photo_preview.h"
#include "drive-views/clipboard_backup_record_preview.h"
#include "drive-views/clipboard_backup_records_model.h"
#include "drive-views/clipboard_backup_thumbnails.h"
#include "widgets/clipboard_kind_view.h"
#include "widgets/clipboard_one_line_text.h"
#include "widgets/clipboard_painted_list.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace kelmar {
namespace {

namespace Card = ClipboardBackupCardPainter;

// The side of the square icon or thumbnail, and also the least header height.
constexpr int cardIconSize = 48;
constexpr int recordSymbolSize = 26;
constexpr int columnSpacing = 4;
constexpr int cardSpacing = 8;
constexpr int previewSpacing = 8;
// The kind symbol's colour; it is drawn at half alpha on disabled cards.
const QColor purple(0xAF, 0x52, 0xDE);

QFont captionFont(const QFont& base)
{
    QFont font = base;
    // 85% of the base size, never below 7 points: 10pt gives 8.5pt, 8pt gives 7pt. A font sized in
    // pixels reports a point size of -1 and so also gets 7.
    font.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.85));
    return font;
}

// Rectangles in logical, left-to-right coordinates relative to the row; preview stays empty unless
// the card is expanded.
struct CardLayout final {
    QRect card, icon, title, caption, toggle, restore, trash, preview;
};

// The title's first two lines, the second elided when more follows.
QStringList twoLines(const QString& text, const QFont& font, int width)
{
    QString flat = text;
    // Newlines are flattened so the title wraps as one paragraph instead of breaking at each line
    // of the copied text.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList lines;
    // At most two lines are laid out; an invalid line means the text ended before that.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(flat.mid(line.textStart(), line.textLength()));
        // When text remains after the second line, that line is rebuilt from its start to the end
        // of all the text and elided to the width, so the "…" marks the hidden rest.
        if (lines.size() == 2 && line.textStart() + line.textLength() < flat.size())
            lines.last() = QFontMetrics(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Reads the view's preview_ and cardsEnabled_ directly and asks thumbnails_ for photo thumbnails
// while painting.
class ClipboardBackupRecordsView::Delegate final : public QStyledItemDelegate {
public:
    Delegate(ClipboardBackupRecordsView& view, ClipboardBackupThumbnails& thumbnails)
        : QStyledItemDelegate(&view), view_(view), thumbnails_(thumbnails)
    {
    }

    int headerHeight(const QFont& font) const
    {
        const int title = 2 * QFontMetrics(font).lineSpacing();
        const int caption = QFontMetrics(captionFont(font)).lineSpacing();
        // With a line spacing of 16 and a caption spacing of 14, the text column needs 32 + 4 + 14
        // = 50, which beats the 48 of the icon.
        return std::max(cardIconSize, std::max(title + columnSpacing + caption, Card::buttonHeight));
    }

    CardLayout layout(const QRect& row, const QFont& font, bool expanded, int previewHeight) const
    {
        CardLayout l;
        const int header = headerHeight(font);
        // Must agree with sizeHint, which sums the same parts.
        const int cardHeight = Card::padding * 2 + header + (expanded ? previewSpacing + previewHeight : 0);
        l.card = QRect(0, 0, row.width(), cardHeight);
        l.icon = QRect(Card::padding, Card::padding, cardIconSize, cardIconSize);
        // Buttons are laid from the right edge leftward: trash rightmost, then Restore, then the
        // toggle; each consumes its width plus the spacing, and what remains of right bounds the
        // text column.
        int right = row.width() - Card::padding;
        const auto button = [&](const Card::Button& b) {
            const int width = Card::buttonWidth(b, font);
            QRect area(right - width, Card::padding, width, Card::buttonHeight);
            right -= width + Card::buttonSpacing;
            return area;
        };
        l.trash = button(trashButton());
        l.restore = button(restoreButton());
        l.toggle = button(toggleButton(expanded));
        // icon.right() is the icon's last pixel, so +1 is its end and the text starts 10 pixels
        // after it.
        const int textLeft = l.icon.right() + 1 + 10;
        // Kept at 20 or more even when the buttons leave less room.
        const int textWidth = std::max(20, right - textLeft);
        const int titleHeight = 2 * QFontMetrics(font).lineSpacing();
        l.title = QRect(textLeft, Card::padding, textWidth, titleHeight);
        l.caption = QRect(textLeft, Card::padding + titleHeight + columnSpacing, textWidth,
                          QFontMetrics(captionFont(font)).lineSpacing());
        if (expanded)
            l.preview = QRect(Card::padding, Card::padding + header + previewSpacing, row.width() - 2 * Card::padding,
                              previewHeight);
        return l;
    }

    static Card::Button toggleButton(bool expanded)
    {
        // The same title serves the menu entry and pressActionDescription.
        return {expanded ? ClipboardL10n::string("Hide") : ClipboardL10n::string("Preview"), {}, true, false};
    }
    static Card::Button restoreButton() { return {ClipboardL10n::string("Restore"), {}, true, false}; }
    static Card::Button trashButton() { return {{}, QStringLiteral("trash"), true, true}; }

    // The preview's height: its fixed height when it has one, else what it asks for.
    int previewHeight() const
    {
        // No preview widget yet counts as height 0.
        if (!view_.preview_)
            return 0;
        const QWidget& preview = *view_.preview_;
        // A widget with a fixed height has equal minimum and maximum, so that height wins over its
        // size hint.
        return std::clamp(preview.sizeHint().height(), preview.minimumHeight(), preview.maximumHeight());
    }

    // The bottom cardSpacing of each item stays blank as the gap between cards.
    QRect rowRect(const QRect& item) const { return item.adjusted(0, 0, 0, -cardSpacing); }

    CardLayout layoutFor(const QModelIndex& index, const QRect& item, const QFont& font) const
    {
        // Expansion comes from the model, so layout, size hint and paint agree on it.
        const bool expanded = index.data(ClipboardBackupRecordsModel::ExpandedRole).toBool();
        return layout(rowRect(item), font, expanded, expanded ? previewHeight() : 0);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool expanded = index.data(ClipboardBackupRecordsModel::ExpandedRole).toBool();
        const int height = Card::padding * 2 + headerHeight(option.font) + (expanded ? previewSpacing + previewHeight() : 0);
        // Before the view gives a width, the hint uses 300.
        return {option.rect.width() > 0 ? option.rect.width() : 300, height + cardSpacing};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view sets model_ as its model in its constructor, so the index belongs to that
        // model.
        const auto& model = static_cast<const ClipboardBackupRecordsModel&>(*index.model());
        const CloudClipboardRecord& record = model.recordAt(index.row());
        const QRect row = rowRect(option.rect);
        const CardLayout l = layoutFor(index, option.rect, option.font);
        const Qt::LayoutDirection direction = option.direction;
        const QPalette& palette = option.palette;
        const bool enabled = view_.cardsEnabled_;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Leading alignment follows the row's direction.
        painter->setLayoutDirection(option.direction);
        Card::paintCard(*painter, Card::placed(l.card, row, direction), palette);

        const QRect icon = Card::placed(l.icon, row, direction);
        std::optional<QImage> thumbnail;
        // Only picture kinds ask for a thumbnail; one not yet decoded comes back empty and the
        // symbol shows instead, until the ready signal repaints the viewport.
        switch (kindTraits(record.kind).look) {
        case ClipboardKindLook::picture: thumbnail = thumbnails_.thumbnail(record); break;
        case ClipboardKindLook::textLines: break;
        }
        if (thumbnail) {
            // Scaled in device pixels to cover the icon, then cropped around the centre: at ratio
            // 2 a 48-pixel icon needs 96×96, a 400×200 image becomes 192×96, and the source starts
            // at x 48.
            const QImage filled = thumbnail->scaled(icon.size() * painter->device()->devicePixelRatioF(),
                                                    Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            QRect source(QPoint(0, 0), icon.size() * painter->device()->devicePixelRatioF());
            source.moveCenter(filled.rect().center());
            QPainterPath clip;
            clip.addRoundedRect(QRectF(icon), 6, 6);
            painter->setClipPath(clip);
            painter->drawImage(icon, filled, source);
            // Clipping is turned off again so the text and buttons are not cut by the rounded
            // icon.
            painter->setClipping(false);
        } else {
            QColor symbolColor = purple;
            if (!enabled)
                symbolColor.setAlphaF(0.5);
            // The 26-pixel symbol is centred in the icon, shifted one pixel right and down.
            const QRect symbol(icon.center().x() - recordSymbolSize / 2 + 1, icon.center().y() - recordSymbolSize / 2 + 1, recordSymbolSize,
                               recordSymbolSize);
            painter->drawPixmap(symbol, ClipboardIcon::pixmap(kelmar::icon(record.kind), symbolColor, recordSymbolSize,
                                                              painter->device()->devicePixelRatioF()));
        }

        QColor text = palette.color(QPalette::Text);
        // Disabled cards draw their title at half alpha.
        if (!enabled)
            text.setAlphaF(0.5);
        painter->setPen(text);
        painter->setFont(option.font);
        const QRect title = Card::placed(l.title, row, direction);
        const int lineHeight = QFontMetrics(option.font).lineSpacing();
        const QStringList lines = twoLines(ClipboardBackupRecordsModel::cardTitle(record), option.font, title.width());
        // A copied text reads in its own direction, its "…" after its end.
        for (int i = 0; i < lines.size(); ++i)
            ClipboardOneLineText::draw(*painter, QRect(title.left(), title.top() + i * lineHeight, title.width(), lineHeight),
                                       lines.at(i), direction);
        const QFont caption = captionFont(option.font);
        painter->setFont(caption);
        QColor secondary = Card::secondaryText(palette);
        // The caption dims to 60% of its own alpha, not to a fixed value.
        if (!enabled)
            secondary.setAlphaF(secondary.alphaF() * 0.6);
        painter->setPen(secondary);
        const QRect captionRect = Card::placed(l.caption, row, direction);
        // DetailRole is cardDetail with the model's locale, elided to one line.
        painter->drawText(captionRect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(caption).elidedText(index.data(ClipboardBackupRecordsModel::DetailRole).toString(),
                                                           Qt::ElideRight, captionRect.width()));

        const bool expanded = index.data(ClipboardBackupRecordsModel::ExpandedRole).toBool();
        const bool restores = kindView(record.kind).restores();
        const auto paintPart = [&](Part part, const QRect& logical, Card::Button button) {
            // A record this version cannot restore shows its Restore dimmed; the card's
            // description says why.
            button.enabled = enabled && (part != Part::restore || restores);
            Card::paintButton(*painter, Card::placed(logical, row, direction), button, palette, option.font, false);
        };
        paintPart(Part::toggle, l.toggle, toggleButton(expanded));
        paintPart(Part::restore, l.restore, restoreButton());
        paintPart(Part::trash, l.trash, trashButton());
        if (option.state.testFlag(QStyle::State_HasFocus))
            paintClipboardFocusRing(*painter, QRectF(Card::placed(l.card, row, direction)).adjusted(0.5, 0.5, -0.5, -0.5),
                                    palette.color(QPalette::Highlight), 8);
        painter->restore();
    }

    // Uses the same layoutFor as paint, so a click hits what is drawn; the icon, title, caption
    // and preview area give Part::none.
    Part partAt(const QModelIndex& index, const QRect& item, const QPoint& point, const QFont& font,
                Qt::LayoutDirection direction) const
    {
        const QRect row = rowRect(item);
        const CardLayout l = layoutFor(index, item, font);
        for (const auto& [part, rect] : {std::pair{Part::toggle, l.toggle}, std::pair{Part::restore, l.restore},
                                         std::pair{Part::trash, l.trash}})
            if (Card::placed(rect, row, direction).contains(point))
                return part;
        return Part::none;
    }

    QRect partRect(const QModelIndex& index, const QRect& item, Part part, const QFont& font,
                   Qt::LayoutDirection direction) const
    {
        const CardLayout l = layoutFor(index, item, font);
        // Any part other than toggle and restore, Part::none included, gives the trash rectangle.
        const QRect logical = part == Part::toggle ? l.toggle : part == Part::restore ? l.restore : l.trash;
        return Card::placed(logical, rowRect(item), direction);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Only releases are handled here; presses and other events reach the base delegate.
        if (event->type() != QEvent::MouseButtonRelease)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Part part = partAt(index, option.rect, mouse->position().toPoint(), option.font, option.direction);
        // Returning false leaves the event to the view's own handling.
        if (mouse->button() != Qt::LeftButton || part == Part::none || !view_.cardsEnabled_)
            return false;
        auto& records = static_cast<ClipboardBackupRecordsModel&>(*model);
        const QUuid id = records.recordAt(index.row()).id;
        if (part == Part::toggle)
            records.toggleExpanded(id);
        else if (part == Part::restore) {
            // A Restore click on a kind that cannot restore is still consumed but emits nothing,
            // matching its dimmed button.
            if (kindView(records.recordAt(index.row()).kind).restores())
                Q_EMIT view_.restoreRequested(id);
        }
        else
            Q_EMIT view_.deleteRequested(id);
        return true;
    }

private:
    ClipboardBackupRecordsView& view_;
    ClipboardBackupThumbnails& thumbnails_;
};

ClipboardBackupRecordsView::ClipboardBackupRecordsView(ClipboardBackupRecordsModel& model,
                                                       ClipboardBackupThumbnails& thumbnails, QWidget* parent)
    : ClipboardPaintedListView(parent), model_(model), pictures_(thumbnails)
{
    setObjectName(QStringLiteral("clipboard-backup-records"));
    preparePaintedList(this);
    setKeyboardRows(true);
    setSpaceActivates(true);
    setAccessibleName(ClipboardL10n::string("Backed-up items"));
    // Batched layout places 200 items per pass, so opening thousands of records does not lay them
    // all out at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    delegate_ = new Delegate(*this, thumbnails);
    setItemDelegate(delegate_);
    setModel(&model_);
    // A newly decoded thumbnail repaints the whole viewport, since its row is not known here.
    connect(&thumbnails, &ClipboardBackupThumbnails::ready, viewport(), qOverload<>(&QWidget::update));
    connect(&model_, &ClipboardBackupRecordsModel::expandedRecordChanged, this, &ClipboardBackupRecordsView::rebuildPreview);
    // A reset from setRecords or setSearch can hide or remove the expanded record, so the preview
    // is checked again.
    connect(&model_, &QAbstractItemModel::modelReset, this, &ClipboardBackupRecordsView::rebuildPreview);
}

ClipboardBackupRecordsView::~ClipboardBackupRecordsView() = default;

void ClipboardBackupRecordsView::setCardsEnabled(bool enabled)
{
    if (cardsEnabled_ == enabled)
        return;
    cardsEnabled_ = enabled;
    // The preview widget follows the cards' enabled state.
    if (preview_)
        preview_->setEnabled(enabled);
    viewport()->update();
}

QSize ClipboardBackupRecordsView::sizeHint() const
{
    // Tall enough for several cards; the list scrolls beyond that.
    return {QListView::sizeHint().width(), 520};
}

void ClipboardBackupRecordsView::rebuildPreview()
{
    const int row = model_.expandedRow();
    const QUuid wanted = row >= 0 ? model_.recordAt(row).id : QUuid();
    // The same record still expanded with a live widget is only moved, so a search that keeps it
    // showing does not rebuild it.
    if (preview_ && previewFor_ == wanted && row >= 0) {
        placePreview();
        return;
    }
    // preview_ is a QPointer, so a widget already deleted elsewhere reads as null here.
    delete preview_;
    previewFor_ = wanted;
    if (row >= 0) {
        // A child of the viewport, so it shares the coordinates of visualRect and is clipped to
        // the list.
        preview_ = ClipboardBackupRecordPreview::make(model_.recordAt(row), pictures_, viewport());
        preview_->setEnabled(cardsEnabled_);
        preview_->show();
        // A photo arrives decoded later, and its height with it.
        if (auto* photo = qobject_cast<ClipboardBackupPhotoPreview*>(preview_.data()))
            connect(photo, &ClipboardBackupPhotoPreview::shown, this, [this] {
                doItemsLayout();
                placePreview();
            });
    }
    // Asking the delegate for size hints again makes the expanded card tall enough for the new
    // preview before it is placed.
    doItemsLayout();
    placePreview();
}

void ClipboardBackupRecordsView::placePreview()
{
    if (!preview_)
        return;
    const int row = model_.expandedRow();
    // The expanded record is filtered out, so nothing shows the preview.
    if (row < 0) {
        preview_->hide();
        return;
    }
    const QModelIndex index = model_.index(row);
    const QRect item = visualRect(index);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const CardLayout l = delegate_->layoutFor(index, item, option.font);
    preview_->setGeometry(Card::placed(l.preview, delegate_->rowRect(item), layoutDirection()));
    // Shown only while its card is laid out and overlaps the viewport; otherwise it would float
    // over other cards.
    preview_->setVisible(item.isValid() && item.intersects(viewport()->rect()));
}

QRect ClipboardBackupRecordsView::partRect(int row, Part part) const
{
    const QModelIndex index = model_.index(row);
    QStyleOptionViewItem option;
    // A default option as the view would give the delegate, so the rectangle matches what paint
    // placed.
    initViewItemOption(&option);
    return delegate_->partRect(index, visualRect(index), part, option.font, layoutDirection());
}

QString ClipboardBackupRecordsView::pressActionDescription(const QModelIndex& index) const
{
    // The description is "Preview" or "Hide", what pressing the row would do.
    return Delegate::toggleButton(index.data(ClipboardBackupRecordsModel::ExpandedRole).toBool()).title;
}

void ClipboardBackupRecordsView::rowActivated(const QModelIndex& index)
{
    if (index.isValid() && cardsEnabled_)
        model_.toggleExpanded(model_.recordAt(index.row()).id);
}

void ClipboardBackupRecordsView::rowRemoveRequested(const QModelIndex& index)
{
    if (index.isValid() && cardsEnabled_)
        Q_EMIT deleteRequested(model_.recordAt(index.row()).id);
}

void ClipboardBackupRecordsView::rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition)
{
    if (!index.isValid())
        return;
    const QUuid id = model_.recordAt(index.row()).id;
    // Read when the menu opens; the Restore action keeps this value.
    const bool restores = kindView(model_.recordAt(index.row()).kind).restores();
    const bool expanded = index.data(ClipboardBackupRecordsModel::ExpandedRole).toBool();
    // Not run in a loop of its own: a screen reader's request that opened it returns at once.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("clipboard-backup-record-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(Delegate::toggleButton(expanded).title, this, [this, id] {
        if (cardsEnabled_)
            model_.toggleExpanded(id);
    });
    QAction* restore = menu->addAction(ClipboardL10n::string("Restore"), this, [this, id, restores] {
        if (cardsEnabled_ && restores)
            Q_EMIT restoreRequested(id);
    });
    menu->addAction(ClipboardL10n::string("Delete"), this, [this, id] {
        if (cardsEnabled_)
            Q_EMIT deleteRequested(id);
    });
    // The lambdas check cardsEnabled_ again because it can change while the menu stays open.
    for (QAction* action : menu->actions())
        action->setEnabled(cardsEnabled_);
    restore->setEnabled(cardsEnabled_ && restores);
    menu->popup(globalPosition);
    // The toggle action starts active so keyboard users land on it.
    if (cardsEnabled_)
        menu->setActiveAction(menu->actions().constFirst());
}

void ClipboardBackupRecordsView::updateGeometries()
{
    QListView::updateGeometries();
    // The preview follows any change of the list's geometry.
    placePreview();
}

void ClipboardBackupRecordsView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The preview is a real widget, so scrolling the painted cards does not move it.
    placePreview();
}

void ClipboardBackupRecordsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Card widths follow the list's width.
    doItemsLayout();
    placePreview();
}

} // namespace kelmar

#include "moc_clipboard_backup_records_view.cpp"
