/*
 * Builds one fixed-height row of the tray history list. It is a clickable leading area, holding a
 * rounded icon or thumbnail, the preview text and a meta line, followed by a hidden copied pill,
 * an ellipsis button with an actions menu, and a pin button. The row keeps its own copy of the
 * record and acts on nothing: clicks, menu entries and the pin button only emit signals, and
 * entering or leaving the row emits hoverChanged. setHovered stores the hover state that
 * paintEvent reads to draw the card's accent wash and outline. The copied state exists only as the
 * pill's visibility.
 */
#include "app/clipboard_menu_history_row.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_card_style.h"
#include "appearance/clipboard_copy_pill.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_l10n.h"
#include "appearance/clipboard_pinned_color.h"
#include "history-views/clipboard_item_badges.h"
#include "history-views/clipboard_preview_lines.h"
#include "history-views/clipboard_source_icon.h"
#include "history-views/clipboard_thumbnail_view.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {

// The clickable leading part of a row.
class LeadingArea final : public QWidget {
public:
    // The row is both the parent and the target of the signals, so the raw pointer stays valid for
    // the area's whole life.
    explicit LeadingArea(ClipboardMenuHistoryRow* row) : QWidget(row), row_(row) {}

protected:
    // A click counts only on the left-button release inside the area, so a press that is dragged
    // out and released elsewhere emits nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // The release that ends a double click is not a second single click.
        if (afterDoubleClick_) {
            // Cleared here so that the next ordinary release counts as a click again.
            afterDoubleClick_ = false;
            return;
        }
        Q_EMIT row_->clicked();
    }
    // Qt sends this event in place of the second press. Setting the flag before emitting makes the
    // release that follows skip clicked, so a double click yields clicked once and then
    // doubleClicked once.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        afterDoubleClick_ = true;
        Q_EMIT row_->doubleClicked();
    }

private:
    ClipboardMenuHistoryRow* row_;
    bool afterDoubleClick_ = false;
};

} // namespace

// The preference is read on every call rather than cached, so new rows' tooltips and the list's
// click handling follow a change without a restart.
bool ClipboardMenuHistoryRow::singleClickCopies()
{
    return UserDefaults::standard().stringValue(QStringLiteral("clipboard.dockCopyActivation"), QString()) ==
           QLatin1String("Single-click");
}

// The model is used only during construction (for the thumbnail and the pin lookup) and is not
// kept; the record is copied into record_.
ClipboardMenuHistoryRow::ClipboardMenuHistoryRow(ClipboardModel& model, const ClipboardRecord& record,
                                                 const QString& ageText, QWidget* parent)
    : QWidget(parent), record_(record)
{
    setFixedHeight(rowHeight);
    auto* outer = new QHBoxLayout(this);
    // The extra 6 pixels on each side keep the content inside the card that paintEvent draws with
    // insets of 8.5 on the left and 4.5 on the right. For example, the left margin of 14 puts
    // content 5.5 pixels in from the card's edge.
    outer->setContentsMargins(8 + 6, 6, 4 + 6, 6);
    outer->setSpacing(8);

    leading_ = new LeadingArea(this);
    leading_->setToolTip(ClipboardL10n::string(singleClickCopies() ? QStringLiteral("Click to copy")
                                                                   : QStringLiteral("Double-click to copy")));
    auto* leadingRow = new QHBoxLayout(leading_);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(9);
    QWidget* icon = nullptr;
    // Images get a thumbnail that fills the whole 38-pixel frame. Other kinds get a 30-pixel
    // source icon centred at a 4-pixel inset (4 + 30 + 4 = 38).
    if (record.kind == ClipboardKind::image)
        icon = new ClipboardThumbnailView(model, record, 128, leading_);
    else
        icon = new ClipboardSourceIcon(record, 30, leading_);
    auto* iconFrame = new QWidget(leading_);
    iconFrame->setFixedSize(38, 38);
    icon->setParent(iconFrame);
    icon->setGeometry(record.kind == ClipboardKind::image ? QRect(0, 0, 38, 38) : QRect(4, 4, 30, 30));
    {
        // The mask rounds the frame's corners with a 7-pixel radius, so it clips either kind of
        // child. The path becomes a polygon because setMask takes a region.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 38, 38), 7, 7);
        iconFrame->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
    leadingRow->addWidget(iconFrame, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    preview_ = new QLabel(leading_);
    QFont previewFont = preview_->font();
    // In integer arithmetic this is 48 / 3 - 3, so the preview is drawn at 13 pixels.
    previewFont.setPixelSize(12 * 4 / 3 - 3); // 12 points on the 72-dpi scale the layout uses
    preview_->setFont(previewFont);
    // previewLines wraps the preview to 230 pixels measured with this font, and the lines are
    // joined with newlines. Plain-text format keeps any markup in copied content from being
    // rendered.
    preview_->setText(previewLines(record.localizedPreview(), previewFont, 230).join(QLatin1Char('\n')));
    preview_->setTextFormat(Qt::PlainText);
    preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An Ignored horizontal policy lets the label shrink below its text width instead of widening
    // the row.
    preview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(preview_);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(5);
    meta->addWidget(new ClipboardItemBadges(record, true, leading_));
    QString metaText;
    // Without a source app, only the age part remains. With one, the line is the formatted source,
    // a space, then the formatted age.
    if (record.sourceApp)
        metaText += ClipboardL10n::format("· %@", *record.sourceApp) + QLatin1Char(' ');
    metaText += ClipboardL10n::format("· %@", ageText);
    auto* metaLabel = new QLabel(metaText, leading_);
    metaLabel->setTextFormat(Qt::PlainText);
    QFont metaFont = metaLabel->font();
    metaFont.setPixelSize(11);
    metaLabel->setFont(metaFont);
    metaLabel->setForegroundRole(QPalette::PlaceholderText);
    metaLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    meta->addWidget(metaLabel, 1);
    texts->addLayout(meta);
    leadingRow->addLayout(texts, 1);
    outer->addWidget(leading_, 1);

    // The pill starts hidden. setCopied and isCopied work only through its visibility.
    pill_ = new ClipboardCopyPill(true, this);
    pill_->hide();
    outer->addWidget(pill_);

    const QColor text = palette().color(QPalette::WindowText);
    QColor secondary = text;
    secondary.setAlphaF(0.6);
    menuButton_ = new QToolButton(this);
    menuButton_->setAutoRaise(true);
    menuButton_->setFixedSize(22, 24);
    menuButton_->setIcon(ClipboardIcon::icon(QStringLiteral("ellipsis"), secondary));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // Hides the drop-down arrow that InstantPopup would draw, leaving only the ellipsis icon.
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_ = new QMenu(menuButton_);
    menu_->addAction(ClipboardL10n::string(QStringLiteral("Preview")), this, &ClipboardMenuHistoryRow::previewRequested);
    menu_->addAction(ClipboardL10n::string(QStringLiteral("Copy")), this, &ClipboardMenuHistoryRow::copyRequested);
    // Plain-text copy and Edit are offered only for records that are not images.
    if (record.kind != ClipboardKind::image) {
        menu_->addAction(ClipboardL10n::string(QStringLiteral("Copy as Plain Text")), this,
                         &ClipboardMenuHistoryRow::copyAsPlainTextRequested);
        menu_->addAction(ClipboardL10n::string(QStringLiteral("Edit")), this, &ClipboardMenuHistoryRow::editRequested);
    }
    // The menu label follows the row's own record, while the pin button below follows the stored
    // item. The two can disagree when the row's copy is stale.
    menu_->addAction(ClipboardL10n::string(record.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")), this,
                     &ClipboardMenuHistoryRow::pinToggleRequested);
    menu_->addSeparator();
    menu_->addAction(ClipboardL10n::string(QStringLiteral("Delete")), this, &ClipboardMenuHistoryRow::deleteRequested);
    menuButton_->setMenu(menu_);
    outer->addWidget(menuButton_);

    // The pin state shown is the stored item's, else the row's own.
    bool pinned = record.isPinned;
    // A linear scan over every stored item, repeated for each row that is built.
    for (const ClipboardRecord& stored : model.items())
        if (stored.id == record.id) {
            pinned = stored.isPinned;
            break;
        }
    pin_ = new QToolButton(this);
    pin_->setAutoRaise(true);
    pin_->setIcon(pinned ? ClipboardIcon::icon(QStringLiteral("pin.fill"), pinnedOrange())
                         : ClipboardIcon::icon(QStringLiteral("pin"), secondary));
    pin_->setToolTip(ClipboardL10n::string(pinned ? QStringLiteral("Unpin item") : QStringLiteral("Pin item")));
    pin_->setCursor(Qt::PointingHandCursor);
    // The button and the menu's Pin entry emit the same signal. The row never changes its pin
    // state itself.
    connect(pin_, &QToolButton::clicked, this, &ClipboardMenuHistoryRow::pinToggleRequested);
    outer->addWidget(pin_);
    outer->addSpacing(8);
}

QString ClipboardMenuHistoryRow::previewText() const
{
    return preview_->text();
}

void ClipboardMenuHistoryRow::setHovered(bool hovered)
{
    // An unchanged value skips the repaint.
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    update();
}

void ClipboardMenuHistoryRow::setCopied(bool copied)
{
    pill_->setVisible(copied);
}

bool ClipboardMenuHistoryRow::isCopied() const
{
    // isHidden reads the pill's own flag, so the answer holds even while the row itself is not
    // shown.
    return !pill_->isHidden();
}

void ClipboardMenuHistoryRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    Q_EMIT hoverChanged(true);
}

void ClipboardMenuHistoryRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    Q_EMIT hoverChanged(false);
}

void ClipboardMenuHistoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel insets put the 1-pixel antialiased outline on pixel centres. The left and
    // right insets differ to match the layout margins.
    const QRectF card = QRectF(rect()).adjusted(8.5, 0.5, -4.5, -0.5);
    ClipboardCardStyle::paint(painter, card, ClipboardCardStyle::colorsFor(this));
    const QColor accent = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    QColor wash = accent;
    // The wash is 0.1 alpha while hovered and 0.025 otherwise. Only the hovered state adds the
    // half-alpha outline below.
    wash.setAlphaF(hovered_ ? 0.1 : 0.025);
    QPainterPath shape;
    shape.addRoundedRect(card, 9, 9);
    painter.fillPath(shape, wash);
    if (hovered_) {
        QColor edge = accent;
        edge.setAlphaF(0.5);
        painter.setPen(QPen(edge, 1));
        painter.drawRoundedRect(card, 9, 9);
    }
}

} // namespace kelmar
