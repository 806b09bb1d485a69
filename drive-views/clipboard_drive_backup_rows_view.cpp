/*
 * Draws each backup as a card with a title line, a caption line and two buttons, and turns clicks,
 * keys, menus and tooltips into viewItemsRequested or deleteRequested with the row number. The
 * Delegate computes every part in left-to-right row coordinates (partLogical) and mirrors it
 * through Card::placed for the layout direction. Painting, hit testing and partRect therefore
 * share one layout. Each action first asks isEnabled, which is true when no enabled test is set.
 * The view fixes its height to its rows, capped at maximumHeight, and refits on each model reset.
 */
#include "drive-views/clipboard_drive_backup_rows_view.h"

#include "translations/clipboard_l10n.h"
#include "drive-views/clipboard_backup_card_painter.h"
#include "drive-views/clipboard_drive_backup_list_model.h"
#include "widgets/clipboard_painted_list.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace kelmar {
namespace {

namespace Card = ClipboardBackupCardPainter;
// Gap left below each card inside its item rect; rowRect trims it off, so a click in the gap hits
// no card.
constexpr int rowSpacing = 8;
// Vertical gap between the title line and the caption line.
constexpr int lineSpacing = 4;

QFont titleFont(const QFont& base)
{
    QFont font = base;
    // The title is 95% of the base size and never below 7 points; e.g. a 13 pt base gives 12.35
    // pt, bold.
    font.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.95));
    font.setBold(true);
    return font;
}

QFont rowCaptionFont(const QFont& base)
{
    QFont font = base;
    // 85% of the base size, floored at 7 points; a 7 pt base gives 7 pt rather than 5.95 pt.
    font.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.85));
    return font;
}

} // namespace

class ClipboardDriveBackupRowsView::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(ClipboardDriveBackupRowsView& view) : QStyledItemDelegate(&view), view_(view) {}

    static Card::Button viewButton() { return {ClipboardL10n::string("View Items"), {}, true, false}; }
    static Card::Button trashButton() { return {{}, QStringLiteral("trash"), true, true}; }

    // Height of the card's content: the two text lines with their gap, or the button height when
    // that is taller.
    static int contentHeight(const QFont& font)
    {
        const int text = QFontMetrics(titleFont(font)).lineSpacing() + lineSpacing + QFontMetrics(rowCaptionFont(font)).lineSpacing();
        return std::max(text, Card::buttonHeight);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Width is at least 300. Height is padding above and below, the content and the trailing
        // gap, and it does not depend on the index, so every row has one height and the view's
        // sizeHint can multiply it.
        return {std::max(option.rect.width(), 300), 2 * Card::padding + contentHeight(option.font) + rowSpacing};
    }

    QRect rowRect(const QRect& item) const { return item.adjusted(0, 0, 0, -rowSpacing); }

    QRect partLogical(const QRect& row, Part part, const QFont& font) const
    {
        // Buttons are centred vertically; x and y here are offsets within the row, which
        // Card::placed positions and mirrors for the direction.
        const int top = (row.height() - Card::buttonHeight) / 2;
        const int trashWidth = Card::buttonWidth(trashButton(), font);
        // Trash sits at the trailing edge inset by the padding, and View Items sits just before
        // it, separated by the button spacing.
        const QRect trash(row.width() - Card::padding - trashWidth, top, trashWidth, Card::buttonHeight);
        if (part == Part::trash)
            return trash;
        const int viewWidth = Card::buttonWidth(viewButton(), font);
        return QRect(trash.left() - Card::buttonSpacing - viewWidth, top, viewWidth, Card::buttonHeight);
    }

    QRect partRect(const QRect& item, Part part, const QFont& font, Qt::LayoutDirection direction) const
    {
        const QRect row = rowRect(item);
        return Card::placed(partLogical(row, part, font), row, direction);
    }

    Part partAt(const QRect& item, const QPoint& point, const QFont& font, Qt::LayoutDirection direction) const
    {
        // Tests both buttons in the same placed rects that paint uses; a point on the text or the
        // padding gives none.
        for (Part part : {Part::viewItems, Part::trash})
            if (partRect(item, part, font, direction).contains(point))
                return part;
        return Part::none;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Everything is laid out in the trimmed row, the same rect partRect and partAt use, so
        // what is drawn is what is hit.
        const QRect row = rowRect(option.rect);
        const Qt::LayoutDirection direction = option.direction;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Leading alignment follows the row's direction.
        painter->setLayoutDirection(option.direction);
        Card::paintCard(*painter, row, option.palette);
        const QRect view = partLogical(row, Part::viewItems, option.font);
        const QFont title = titleFont(option.font);
        const QFont caption = rowCaptionFont(option.font);
        // Text stops 10 pixels before the View Items button but keeps at least 20 pixels even when
        // the buttons take the width.
        const int textWidth = std::max(20, view.left() - Card::padding - 10);
        // Centres the content block in the row, then the text block within it; e.g. if the text
        // lines total 30 px and the buttons were 36 px tall, the title would start 3 px lower than
        // with no buttons.
        const int textTop = (row.height() - contentHeight(option.font)) / 2 + std::max(0, (contentHeight(option.font)
                              - QFontMetrics(title).lineSpacing() - lineSpacing - QFontMetrics(caption).lineSpacing()) / 2);
        const QRect titleRect = Card::placed(QRect(Card::padding, textTop, textWidth, QFontMetrics(title).lineSpacing()), row,
                                             direction);
        const QRect captionRect = Card::placed(QRect(Card::padding, textTop + QFontMetrics(title).lineSpacing() + lineSpacing,
                                                     textWidth, QFontMetrics(caption).lineSpacing()),
                                               row, direction);
        painter->setFont(title);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(titleRect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                         titleRect.width()));
        painter->setFont(caption);
        painter->setPen(Card::secondaryText(option.palette));
        painter->drawText(captionRect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(caption).elidedText(index.data(ClipboardDriveBackupListModel::DetailRole).toString(),
                                                           Qt::ElideRight, captionRect.width()));
        // The enabled state is asked per row and part on every paint, so changing the test and
        // repainting is enough to grey the buttons.
        for (Part part : {Part::viewItems, Part::trash}) {
            Card::Button button = part == Part::viewItems ? viewButton() : trashButton();
            button.enabled = view_.isEnabled(index.row(), part);
            Card::paintButton(*painter, Card::placed(partLogical(row, part, option.font), row, direction), button,
                              option.palette, option.font, false);
        }
        // The ring is inset by half a pixel so its stroke stays inside the row's rect.
        if (option.state.testFlag(QStyle::State_HasFocus))
            paintClipboardFocusRing(*painter, QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5),
                                    option.palette.color(QPalette::Highlight), 8);
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Only a release activates a button; every other event keeps the base delegate's handling.
        if (event->type() != QEvent::MouseButtonRelease)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Part part = partAt(option.rect, mouse->position().toPoint(), option.font, option.direction);
        // A release with another button, off both buttons or on a disabled one is not consumed, so
        // the view's own handling goes on.
        if (mouse->button() != Qt::LeftButton || part == Part::none || !view_.isEnabled(index.row(), part))
            return false;
        if (part == Part::viewItems)
            Q_EMIT view_.viewItemsRequested(index.row());
        else
            Q_EMIT view_.deleteRequested(index.row());
        return true;
    }

private:
    ClipboardDriveBackupRowsView& view_;
};

ClipboardDriveBackupRowsView::ClipboardDriveBackupRowsView(ClipboardDriveBackupListModel& model, QWidget* parent)
    : ClipboardPaintedListView(parent), model_(model)
{
    setObjectName(QStringLiteral("clipboard-backup-rows"));
    preparePaintedList(this);
    setKeyboardRows(true);
    setSpaceActivates(true);
    setAccessibleName(ClipboardL10n::string("Backup History"));
    delegate_ = new Delegate(*this);
    setItemDelegate(delegate_);
    setModel(&model_);
    // Each model reset refits the height, which also hides the view when it has no rows.
    connect(&model_, &QAbstractItemModel::modelReset, this, &ClipboardDriveBackupRowsView::fitHeight);
    fitHeight();
}

ClipboardDriveBackupRowsView::~ClipboardDriveBackupRowsView() = default;

void ClipboardDriveBackupRowsView::setEnabledTest(std::function<bool(int, Part)> test)
{
    // The viewport is repainted at once so the buttons show the new enabled state.
    enabledTest_ = std::move(test);
    viewport()->update();
}

QRect ClipboardDriveBackupRowsView::partRect(int row, Part part) const
{
    // Built from the item's visual rect with the view's font and direction, so it answers with the
    // same rect the delegate tests clicks against.
    return delegate_->partRect(visualRect(model_.index(row)), part, font(), layoutDirection());
}

QSize ClipboardDriveBackupRowsView::sizeHint() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // One row height serves for all rows; e.g. 60 px rows and 8 backups give 480, which is capped
    // at 360, beyond which the list scrolls.
    const int rowHeight = delegate_->sizeHint(option, {}).height();
    return {QListView::sizeHint().width(), std::min(maximumHeight, rowHeight * model_.rowCount())};
}

void ClipboardDriveBackupRowsView::fitHeight()
{
    setFixedHeight(sizeHint().height());
    // An empty list is hidden rather than shown at zero height.
    setVisible(model_.rowCount() > 0);
}

QString ClipboardDriveBackupRowsView::pressActionDescription(const QModelIndex&) const
{
    // Announces the action a press performs, which rowActivated carries out as viewing the items.
    return ClipboardL10n::string("View Items");
}

void ClipboardDriveBackupRowsView::rowActivated(const QModelIndex& index)
{
    // Keyboard activation obeys the same enabled test as the View Items button.
    if (index.isValid() && isEnabled(index.row(), Part::viewItems))
        Q_EMIT viewItemsRequested(index.row());
}

void ClipboardDriveBackupRowsView::rowRemoveRequested(const QModelIndex& index)
{
    if (index.isValid() && isEnabled(index.row(), Part::trash))
        Q_EMIT deleteRequested(index.row());
}

void ClipboardDriveBackupRowsView::rowMenuRequested(const QModelIndex& index, const QPoint& globalPosition)
{
    // The rows may be replaced while the menu is open: its actions find the backup again.
    const QString id = model_.backupAt(index.row()).id;
    const auto act = [this, id](Part part) {
        // Finds the backup again by id when the action fires and acts on the first row with that
        // id, only if that part is enabled then; when the backup is gone, nothing happens.
        for (int row = 0; row < model_.rowCount(); ++row)
            if (model_.backupAt(row).id == id && isEnabled(row, part)) {
                if (part == Part::viewItems)
                    Q_EMIT viewItemsRequested(row);
                else
                    Q_EMIT deleteRequested(row);
                return;
            }
    };
    // Not run in a loop of its own: a screen reader's request that opened it returns at once.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("clipboard-backup-row-menu"));
    // Deleted on close, so every request builds a fresh menu and no earlier menu is kept.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* view = menu->addAction(ClipboardL10n::string("View Items"), this, [act] { act(Part::viewItems); });
    view->setEnabled(isEnabled(index.row(), Part::viewItems));
    QAction* remove = menu->addAction(ClipboardL10n::string("Delete this backup from Google Drive"), this,
                                      [act] { act(Part::trash); });
    remove->setEnabled(isEnabled(index.row(), Part::trash));
    menu->popup(globalPosition);
    // Makes the first enabled action current so the keyboard can confirm it at once; when both are
    // disabled, none is active.
    for (QAction* action : menu->actions())
        if (action->isEnabled()) {
            menu->setActiveAction(action);
            break;
        }
}

bool ClipboardDriveBackupRowsView::viewportEvent(QEvent* event)
{
    // Every tooltip event on the viewport is consumed: over the trash button it shows the delete
    // text, elsewhere it hides any showing tooltip, so the base class never handles these events.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && partRect(index.row(), Part::trash).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), ClipboardL10n::string("Delete this backup from Google Drive"), viewport());
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return ClipboardPaintedListView::viewportEvent(event);
}

} // namespace kelmar

#include "moc_clipboard_drive_backup_rows_view.cpp"
