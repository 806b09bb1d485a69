/*
 * A history row widget: source icon, two-line preview, badges with source and date, a thumbnail
 * for images, and a pill of copy, pin and delete buttons shown while hovered or just after a copy.
 * The row keeps its own copy of the record; the buttons and the context menu hand that copy to the
 * model. copy() restores it and shows the copied state until the single-shot timer ends. setItem()
 * rebuilds the content only when the record differs, setPresentation() repaints only when
 * selection or shortcut number change, and the tints, shortcut label and the pill behind the
 * actions are painted rather than widgets.
 */
#include "history-views/clipboard_row.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_l10n.h"
#include "appearance/clipboard_language.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_spring_button_style.h"
#include "history-views/clipboard_item_badges.h"
#include "history-views/clipboard_preview_text.h"
#include "history-views/clipboard_source_icon.h"
#include "history-views/clipboard_text_colors.h"
#include "history-views/clipboard_thumbnail_view.h"
#include "history/clipboard_model.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace kelmar {

ClipboardRow::ClipboardRow(ClipboardModel& model, const ClipboardRecord& item, bool isSelected,
                           std::optional<int> shortcutIndex, std::function<void()> onSelect, QWidget* parent)
    : QWidget(parent), model_(model), item_(item), isSelected_(isSelected), shortcutIndex_(shortcutIndex),
      onSelect_(std::move(onSelect))
{
    // Makes the row repaint when the pointer enters or leaves it.
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    // This layout holds only content_: buildContent() adds each rebuilt content to it by casting
    // QWidget::layout() to a QHBoxLayout, so it must stay one.
    layout->setContentsMargins(0, 0, 0, 0);
    // Runs before actions_ exists, so the raise at its end is skipped here; actions_, made
    // afterwards, is the later child and lies above the content.
    buildContent();

    // Quick actions, bottom-trailing.
    actions_ = new QWidget(this);
    auto* actionLayout = new QHBoxLayout(actions_);
    actionLayout->setContentsMargins(9, 5, 9, 5);
    actionLayout->setSpacing(12);
    copiedLabel_ = new QLabel(ClipboardL10n::string("Copied ✓"), actions_);
    QPalette green = copiedLabel_->palette();
    // A fixed green, not taken from the palette, so the copied mark looks the same in every theme.
    green.setColor(QPalette::WindowText, QColor(52, 199, 89));
    copiedLabel_->setPalette(green);
    copyButton_ = new QToolButton(actions_);
    copyButton_->setToolTip(ClipboardL10n::string("Copy"));
    pinButton_ = new QToolButton(actions_);
    deleteButton_ = new QToolButton(actions_);
    deleteButton_->setToolTip(ClipboardL10n::string("Delete"));
    showActionIcons();
    for (QToolButton* button : {copyButton_, pinButton_, deleteButton_}) {
        button->setAutoRaise(true);
        button->setIconSize(QSize(13, 13));
        ClipboardSpringButtonStyle::attach(button);
    }
    connect(copyButton_, &QToolButton::clicked, this, &ClipboardRow::copy);
    // Each lambda reads item_ when clicked, so after setItem() they act on the new record.
    connect(pinButton_, &QToolButton::clicked, this, [this] { model_.togglePin(item_); });
    connect(deleteButton_, &QToolButton::clicked, this, [this] { model_.remove(item_); });
    actionLayout->addWidget(copiedLabel_);
    actionLayout->addWidget(copyButton_);
    actionLayout->addWidget(pinButton_);
    actionLayout->addWidget(deleteButton_);

    feedback_ = new QTimer(this);
    feedback_->setSingleShot(true);
    feedback_->setInterval(copiedFeedbackMs);
    connect(feedback_, &QTimer::timeout, this, [this] {
        copied_ = false;
        updateActions();
    });
    updateActions();
}

void ClipboardRow::buildContent()
{
    setAccessibleName(accessibleLabel());
    // A rebuild: the old content is hidden at once so it stops drawing, and deleted on return to
    // the event loop rather than at once.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    static_cast<QHBoxLayout*>(QWidget::layout())->addWidget(content_);
    auto* layout = new QHBoxLayout(content_);
    // The 30-pixel bottom margin leaves the strip where the action pill and the shortcut label are
    // drawn.
    layout->setContentsMargins(12, 11, 12, 30);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);

    auto* icon = new ClipboardSourceIcon(item_, 26, content_);
    icon->setFixedSize(26, 26);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    auto* preview = new ClipboardPreviewText(item_.localizedPreview(), content_);
    preview->setObjectName("rowPreview");
    QFont previewFont = preview->font();
    // 12 * 0.75 + 1 gives a 10-point preview; the meta labels below take 10 * 0.75 + 0.5 = 8
    // points.
    previewFont.setPointSizeF(12 * 0.75 + 1);
    previewFont.setWeight(QFont::DemiBold);
    preview->setFont(previewFont);
    column->addWidget(preview);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(5);
    meta->addWidget(new ClipboardItemBadges(item_, true, content_));
    QFont metaFont = font();
    metaFont.setPointSizeF(10 * 0.75 + 0.5);
    QPalette tertiary = palette();
    tertiary.setColor(QPalette::WindowText, tertiaryTextColor(this));
    // The date in the stored interface language's short format, shown in local time.
    const QString when = QLocale(ClipboardLanguage::storedCode())
                             .toString(item_.createdAt.toDateTime().toLocalTime(), QLocale::ShortFormat);
    for (const QString& text : {sourceText(), QString::fromUtf8("·"), when}) {
        auto* label = new QLabel(text, content_);
        label->setFont(metaFont);
        label->setPalette(tertiary);
        // The property marks these labels for changeEvent(), which recolours only marked labels;
        // plain text keeps a source name from being read as markup.
        label->setProperty("kelmarTertiary", true);
        label->setTextFormat(Qt::PlainText);
        meta->addWidget(label);
    }
    // Item 0 is the badges, so item 1 is the source label; an ignored width lets a long source
    // name shrink rather than widen the row.
    meta->itemAt(1)->widget()->setObjectName("rowSource");
    meta->itemAt(1)->widget()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    meta->addStretch();
    column->addLayout(meta);
    layout->addLayout(column, 1);

    if (item_.kind == ClipboardKind::image) {
        auto* thumbnail = new ClipboardThumbnailView(model_, item_, 112, content_);
        thumbnail->setObjectName("rowThumbnail");
        thumbnail->setFixedSize(44, 36);
        layout->addWidget(thumbnail, 0, Qt::AlignTop);
    }
    // Keeps the actions above the new content, which would otherwise be the later child and cover
    // them.
    if (actions_)
        actions_->raise();
}

void ClipboardRow::setItem(const ClipboardRecord& item)
{
    // An equal record rebuilds nothing, so refreshing with unchanged data costs no widgets.
    if (item == item_)
        return;
    item_ = item;
    buildContent();
    // The pin state may have changed: the pin button's icon and tooltip follow it.
    showActionIcons();
    updateActions();
}

void ClipboardRow::showActionIcons()
{
    const QColor secondary = secondaryTextColor(this);
    pinButton_->setToolTip(item_.isPinned ? ClipboardL10n::string("Unpin") : ClipboardL10n::string("Pin"));
    pinButton_->setIcon(ClipboardIcon::icon(item_.isPinned ? "pin.fill" : "pin", secondary));
    deleteButton_->setIcon(ClipboardIcon::icon("trash", secondary));
}

QString ClipboardRow::sourceText() const
{
    // Without a source app the row names the record's kind, translated.
    return item_.sourceApp.value_or(ClipboardL10n::string(title(item_.kind)));
}

QString ClipboardRow::accessibleLabel() const
{
    return item_.sourceApp.value_or(title(item_.kind)) + QStringLiteral(": ") + item_.preview;
}

void ClipboardRow::setPresentation(bool isSelected, std::optional<int> shortcutIndex)
{
    // Unchanged: no repaint.
    if (isSelected_ == isSelected && shortcutIndex_ == shortcutIndex)
        return;
    isSelected_ = isSelected;
    shortcutIndex_ = shortcutIndex;
    update();
}

void ClipboardRow::copy()
{
    if (onSelect_)
        onSelect_();
    model_.restore(item_, true);
    copied_ = true;
    // Restarts the timer, so a second copy within the interval keeps the copied state for the full
    // interval again.
    feedback_->start();
    updateActions();
}

void ClipboardRow::updateActions()
{
    const QColor secondary = secondaryTextColor(this);
    copiedLabel_->setVisible(copied_);
    copyButton_->setIcon(ClipboardIcon::icon(copied_ ? "checkmark" : "doc.on.doc", secondary));
    const bool shown = hovering_ || copied_;
    actions_->setVisible(shown);
    // Sized after the icon and label changed, then placed 10 pixels from the right edge and 2 from
    // the bottom, so it must run again whenever the row's size or the shown state changes.
    actions_->adjustSize();
    actions_->move(width() - actions_->width() - 10, height() - actions_->height() - 2);
    update();
}

void ClipboardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    // A half-pixel inset keeps the 0.75-pixel border inside the widget instead of clipped at its
    // edges.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, 8, 8);
    // The pinned tint goes down first; the selection or hover accent is laid over it.
    if (item_.isPinned)
        painter.fillPath(shape, withAlpha(pinnedOrange(), 0.07));
    // Selection wins over hover: selected rows take the accent at 0.13 alpha, hovered ones at
    // 0.065, others no fill.
    const double fill = isSelected_ ? 0.13 : hovering_ ? 0.065 : 0.0;
    if (fill > 0)
        painter.fillPath(shape, withAlpha(accent, fill));
    const double border = isSelected_ ? 0.65 : hovering_ ? 0.22 : 0.0;
    if (border > 0) {
        painter.setPen(QPen(withAlpha(accent, border), 0.75));
        painter.drawPath(shape);
    }
    if (item_.isPinned) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(pinnedOrange(), 0.9));
        // A 3-pixel orange bar at the left edge, 9 pixels short of the top and bottom.
        painter.drawRoundedRect(QRectF(0, 9, 3, height() - 18), 1.5, 1.5);
    }
    if (shortcutIndex_) {
        QFont font = this->font();
        font.setFamily(QStringLiteral("monospace"));
        font.setPointSizeF(9 * 0.75 + 0.5);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        // For example index 3 reads "Ctrl+3"; the box is the text's size plus 10 by 4 pixels, 12
        // pixels from the left and 7 above the bottom.
        const QString label = QStringLiteral("Ctrl+") + QString::number(*shortcutIndex_);
        const QSizeF size = QFontMetricsF(font).size(0, label) + QSizeF(10, 4);
        const QRectF box(12, height() - 7 - size.height(), size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette().color(QPalette::WindowText), 0.045));
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(secondaryTextColor(this));
        painter.drawText(box, Qt::AlignCenter, label);
    }
    if (hovering_ || copied_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette().color(QPalette::Window), 0.85));
        // Drawn behind actions_ from its geometry, with a radius of half its height so both ends
        // are round.
        const QRectF pill = QRectF(actions_->geometry());
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }
}

void ClipboardRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the row copies, so pressing and dragging out of it does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        copy();
    QWidget::mouseReleaseEvent(event);
}

void ClipboardRow::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    updateActions();
    QWidget::enterEvent(event);
}

void ClipboardRow::leaveEvent(QEvent* event)
{
    hovering_ = false;
    updateActions();
    QWidget::leaveEvent(event);
}

void ClipboardRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The date and source are drawn in the text colour at 45 %, the action symbols at
    // 62 %: a theme change that recolours the text recolours them too.
    if (event->type() != QEvent::PaletteChange || !deleteButton_)
        return;
    showActionIcons();
    updateActions();
    const QColor tertiary = tertiaryTextColor(this);
    for (QLabel* label : findChildren<QLabel*>()) {
        // Labels already in the tertiary colour are left alone, so their palettes are not set
        // again needlessly.
        if (!label->property("kelmarTertiary").toBool() || label->palette().color(QPalette::WindowText) == tertiary)
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tertiary);
        label->setPalette(palette);
    }
}

void ClipboardRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(ClipboardL10n::string("Copy"), this, &ClipboardRow::copy);
    menu.addAction(item_.isPinned ? ClipboardL10n::string("Unpin") : ClipboardL10n::string("Pin"), this,
                   [this] { model_.togglePin(item_); });
    menu.addAction(ClipboardL10n::string("Delete"), this, [this] { model_.remove(item_); });
    // Runs the menu until it closes; its actions act on item_ as it is when chosen.
    menu.exec(event->globalPos());
}

} // namespace kelmar
