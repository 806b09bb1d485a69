#include "history-views/clipboard_menu_history_row_delegate.h"

#include "appearance/clipboard_emoji.h"
#include "history-views/clipboard_menu_history_list_model.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_card_style.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_copy_pill.h"
#include "appearance/clipboard_icon.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_soft_shadow.h"
#include "appearance/clipboard_symbol_bounce.h"
#include "history-views/clipboard_history_row_motion.h"
#include "history-views/clipboard_item_badges.h"
#include "widgets/clipboard_painted_list.h"
#include "history-views/clipboard_preview_lines.h"
#include "history-views/clipboard_relative_time.h"
#include "history-views/clipboard_row_look.h"
#include "history-views/clipboard_source_icon.h"
#include "history-views/clipboard_thumbnail_cache.h"
#include "history-views/clipboard_thumbnail_view.h"
#include "platform/localized_text.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kelmar {

namespace {

using MenuModel = ClipboardMenuHistoryListModel;
using Part = ClipboardMenuHistoryRowDelegate::Part;

constexpr int leadingEdge = 8 + 6;
constexpr int trailingEdge = 4 + 6;
constexpr int spacing = 8;
constexpr int iconFrame = 38;
constexpr int buttonIconSide = 16;
// The preview is broken into lines for this width, as wide as the text column usually is.
constexpr int previewLineWidth = 230;

// Where the parts of a row go, left to right, in the row's own coordinates.
struct RowParts {
    QRect leading;
    QRect icon;
    QRect pill;
    QRect menu;
    QRect pin;
};

RowParts partsFor(int width, int height, bool copied, const QFont& base)
{
    RowParts parts;
    // From the trailing edge: the space after the pin, the pin, the actions button and,
    // while it shows, the copied pill; the leading area takes the rest.
    parts.pin = QRect(width - trailingEdge - spacing - 22, (height - 22) / 2, 22, 22);
    parts.menu = QRect(parts.pin.left() - spacing - 22, (height - 24) / 2, 22, 24);
    int leadingEnd = parts.menu.left() - spacing;
    if (copied) {
        const QSize pill = ClipboardCopyPill::sizeFor(base, true);
        parts.pill = QRect(parts.menu.left() - spacing - pill.width(), (height - pill.height()) / 2, pill.width(),
                           pill.height());
        leadingEnd = parts.pill.left() - spacing;
    }
    parts.leading = QRect(leadingEdge, 6, std::max(1, leadingEnd - leadingEdge), height - 12);
    parts.icon = QRect(leadingEdge, 6, iconFrame, iconFrame);
    return parts;
}

QRect placedIn(const QRect& row, const QRect& local, Qt::LayoutDirection direction)
{
    return QStyle::visualRect(direction, row, local.translated(row.topLeft()));
}

// The card's part of a row's rectangle: all of it but the spacing below.
QRect rowIn(const QRect& itemRect)
{
    return QRect(itemRect.left(), itemRect.top(), itemRect.width(),
                 std::max(1, itemRect.height() - ClipboardMenuHistoryRowDelegate::rowSpacing));
}

QFont metaFontFor(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    return font;
}

const MenuModel* menuListModelOf(const QModelIndex& index)
{
    return qobject_cast<const MenuModel*>(index.model());
}

// A value from data (an application's name) set apart from the text around it, so that
// its own direction cannot reorder the line.
QString isolated(const QString& value)
{
    return QChar(0x2068) + value + QChar(0x2069);
}

} // namespace

int ClipboardMenuHistoryRowDelegate::metaTopFor(const QRect& row, const TextLayout& layout)
{
    return std::max(6 + layout.previewHeight + 3, row.height() - 6 - layout.metaHeight - 4);
}

ClipboardMenuHistoryRowDelegate::ClipboardMenuHistoryRowDelegate(ClipboardThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), thumbnails_(thumbnails)
{
    Settings::onChange(UserDefaults::standard(), Settings::language, this, [this] {
        language_.reset();
        labels_.clear();
    });
}

const QString& ClipboardMenuHistoryRowDelegate::language() const
{
    if (!language_)
        language_ = ClipboardLanguage::storedCode();
    return *language_;
}

QString ClipboardMenuHistoryRowDelegate::separated(const QString& value) const
{
    // A few hundred labels at most (application names, ages); a long session starts over.
    if (labels_.size() > 512)
        labels_.clear();
    auto found = labels_.constFind(value);
    if (found == labels_.constEnd())
        found = labels_.insert(value, ClipboardL10n::format("· %@", value));
    return *found;
}

QString ClipboardMenuHistoryRowDelegate::titleWords(const QString& title) const
{
    // Apart from the rows' labels: a title key starts with U+0001, a count's with U+0002,
    // which no label starts with.
    const QString key = QChar(1) + title;
    auto found = labels_.constFind(key);
    if (found == labels_.constEnd())
        found = labels_.insert(key, ClipboardL10n::string(title));
    return *found;
}

QString ClipboardMenuHistoryRowDelegate::countText(int count) const
{
    const QString key = QChar(2) + QString::number(count);
    auto found = labels_.constFind(key);
    if (found == labels_.constEnd())
        found = labels_.insert(key, ClipboardL10n::format("%lld", count));
    return *found;
}

bool ClipboardMenuHistoryRowDelegate::singleClickCopies()
{
    return Settings::read(UserDefaults::standard(), Settings::dockCopyActivation)
           == QLatin1String(Settings::copyActivationChoices[1]);
}

QFont ClipboardMenuHistoryRowDelegate::previewFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(12 * 4 / 3 - 3); // 12 points on the 72-dpi scale the layout uses
    return font;
}

QRect ClipboardMenuHistoryRowDelegate::partRect(const QRect& itemRect, Part part, bool copied, const QFont& base,
                                                Qt::LayoutDirection direction)
{
    const QRect row = rowIn(itemRect);
    const RowParts parts = partsFor(row.width(), row.height(), copied, base);
    switch (part) {
    case Part::leading:
        return placedIn(row, parts.leading, direction);
    case Part::menu:
        return placedIn(row, parts.menu, direction);
    case Part::pin:
        return placedIn(row, parts.pin, direction);
    case Part::none:
        break;
    }
    return QRect();
}

ClipboardMenuHistoryRowDelegate::Part ClipboardMenuHistoryRowDelegate::partAt(const QRect& itemRect, bool copied,
                                                                              const QFont& base,
                                                                              Qt::LayoutDirection direction,
                                                                              const QPoint& point)
{
    for (Part part : {Part::leading, Part::menu, Part::pin})
        if (partRect(itemRect, part, copied, base, direction).contains(point))
            return part;
    return Part::none;
}

QString ClipboardMenuHistoryRowDelegate::toolTip(const ClipboardRecord& record, Part part)
{
    switch (part) {
    case Part::leading:
        return ClipboardL10n::string(singleClickCopies() ? KELMAR_TEXT("Click to copy")
                                                         : KELMAR_TEXT("Double-click to copy"));
    case Part::pin:
        return ClipboardL10n::string(record.isPinned ? KELMAR_TEXT("Unpin item") : KELMAR_TEXT("Pin item"));
    default:
        return QString();
    }
}

QSize ClipboardMenuHistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    const MenuModel* model = menuListModelOf(index);
    const MenuModel::Entry* entry = model ? model->entryAt(index.row()) : nullptr;
    if (!entry || entry->title)
        return QSize(width, titleHeight + rowSpacing);
    // Any seed but 0: with one, Qt hashes the record's texts with its fast hash. The
    // height does not follow the list's width (the preview wraps at a fixed width), so
    // the scroll bar coming and going does not have every row measured again.
    const size_t key = qHashMulti(0, qHash(entry->record, 0x6b656c6d61720003), qHash(option.font));
    if (const std::optional<int> known = heights_.find(entry->record.id, key))
        return QSize(width, *known);
    const int height = textLayoutFor(entry->record, false, option.font).cardHeight + rowSpacing;
    heights_.remember(entry->record.id, key, height);
    return QSize(width, height);
}

ClipboardMenuHistoryRowDelegate::TextLayout ClipboardMenuHistoryRowDelegate::textLayoutFor(const ClipboardRecord& record,
                                                                                          bool unsaved,
                                                                                          const QFont& base) const
{
    // The preview's lines over the meta line (the badges, the source and the age), 6 in
    // from the card's top, 10 from its bottom; never lower than a one-line row.
    TextLayout layout;
    const QFont preview = previewFont(base);
    layout.previewLines = previewLines_.lines(record.localizedPreview(), preview, previewLineWidth);
    layout.previewHeight =
        QFontMetrics(preview).lineSpacing() * std::max(1, static_cast<int>(layout.previewLines.size()));
    // The unsaved mark is as high as the other badges: a row keeps its height with it.
    layout.badges = ClipboardItemBadges::sizeFor(record, true, unsaved, base);
    layout.metaHeight =
        std::max(layout.badges.height(), static_cast<int>(std::ceil(QFontMetricsF(metaFontFor(base)).height())));
    layout.cardHeight = std::max(rowHeight, 6 + layout.previewHeight + 3 + layout.metaHeight + 6 + 4);
    return layout;
}

void ClipboardMenuHistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    const MenuModel* model = menuListModelOf(index);
    const MenuModel::Entry* entry = model ? model->entryAt(index.row()) : nullptr;
    if (!entry)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The row is laid out in the interface's direction; each text reads in its own.
    painter->setLayoutDirection(Qt::LayoutDirectionAuto);
    if (entry->title) {
        paintTitle(*painter, option, *entry->title, entry->count);
    } else if (const std::optional<QByteArray> look = restingLook(option, index, entry->record)) {
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            pictures_.setBudgetFor(view->viewport()->size(), view->devicePixelRatioF());
        const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        pictures_.draw(*painter, option.rect, ratio, entry->record.id, *look, [&](QPainter& picture, const QRect& rect) {
            picture.setRenderHint(QPainter::Antialiasing);
            picture.setLayoutDirection(Qt::LayoutDirectionAuto);
            QStyleOptionViewItem placed = option;
            placed.rect = rect;
            paintRecord(picture, placed, index, entry->record);
        });
    } else {
        paintRecord(*painter, option, index, entry->record);
    }
    painter->restore();
}

std::optional<QByteArray> ClipboardMenuHistoryRowDelegate::restingLook(const QStyleOptionViewItem& option,
                                                                    const QModelIndex& index,
                                                                    const ClipboardRecord& record) const
{
    if (option.state.testFlag(QStyle::State_HasFocus) || index.data(MenuModel::HoveredRole).toBool()
        || index.data(MenuModel::CopiedRole).toBool() || (motion_ && !motion_->isAtRest(record.id)))
        return std::nullopt;
    const bool picture = kindTraits(record.kind).look == ClipboardKindLook::picture;
    ClipboardRowLook look(option, record, index.data(MenuModel::UnsavedRole).toBool(),
                          picture ? thumbnails_.thumbnail(record, thumbnailPixelSize) : std::nullopt);
    look.add(metaText(record)).add({pinnedOrange()});
    return look.digest();
}

QRect ClipboardMenuHistoryRowDelegate::metaRect(const QRect& row, const TextLayout& layout, bool copied,
                                                const QFont& base) const
{
    const RowParts parts = partsFor(row.width(), row.height(), copied, base);
    const int textLeft = parts.icon.right() + 1 + 9;
    const int metaLeft = textLeft + layout.badges.width() + 5;
    return QRect(metaLeft, metaTopFor(row, layout), std::max(0, parts.leading.right() + 1 - metaLeft), layout.metaHeight);
}

QString ClipboardMenuHistoryRowDelegate::metaFor(const ClipboardRecord& record, int width, const QFont& metaFont) const
{
    // The badges stand apart on their own: the dot only separates the source from the age.
    const QString age = ClipboardRelativeTime::text(record.createdAt.toDateTime(), now_(), language());
    const QFontMetricsF metrics(metaFont);
    const auto widthOf = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    if (!record.sourceApp || widthOf(age) > width)
        return widthOf(age) <= width ? age : metrics.elidedText(age, Qt::ElideRight, width);
    const QString ageAfterSource = QLatin1Char(' ') + separated(age);
    const QString whole = isolated(*record.sourceApp) + ageAfterSource;
    if (widthOf(whole) <= width)
        return whole;
    // The source gives way: its name cut short inside its isolate, or left out where
    // not even a letter of it would show.
    const double room = width - widthOf(isolated(QString()) + ageAfterSource) - 1;
    if (room < widthOf(QStringLiteral("W…")))
        return age;
    return isolated(metrics.elidedText(*record.sourceApp, Qt::ElideRight, room)) + ageAfterSource;
}

QString ClipboardMenuHistoryRowDelegate::shownMeta(const ClipboardRecord& record, const QRect& itemRect, bool unsaved,
                                                   bool copied, const QFont& base) const
{
    const QRect row = rowIn(itemRect);
    return metaFor(record, metaRect(row, textLayoutFor(record, unsaved, base), copied, base).width(), metaFontFor(base));
}

QString ClipboardMenuHistoryRowDelegate::metaText(const ClipboardRecord& record) const
{
    // The badges stand apart on their own: the dot only separates the texts after them,
    // as in the history window's rows (a row without a source showed "· 2 minutes ago").
    const QString age = ClipboardRelativeTime::text(record.createdAt.toDateTime(), now_(), language());
    if (!record.sourceApp)
        return age;
    return isolated(*record.sourceApp) + QLatin1Char(' ') + separated(age);
}

void ClipboardMenuHistoryRowDelegate::paintTitle(QPainter& painter, const QStyleOptionViewItem& option,
                                                 const QString& title, int count) const
{
    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const bool pinned = title == ClipboardMenuHistoryListModel::pinnedSectionTitle();
    const QColor tone = pinned ? pinnedOrange() : option.palette.color(QPalette::PlaceholderText);
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), titleHeight);
    // 2 in from the leading edge, 3 down; the symbol, then the words beside it.
    const QRect content(2, 3, row.width() - 2, titleHeight - 3);
    const QRect icon = placedIn(row, QRect(content.left(), content.top() + (content.height() - 12) / 2, 12, 12),
                                option.direction);
    painter.drawPixmap(icon.topLeft(),
                       ClipboardIcon::pixmap(pinned ? QStringLiteral("pin.fill") : QStringLiteral("clock"), tone, 12,
                                             ratio));
    QFont font = option.font;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(option.palette.color(QPalette::WindowText));
    // The count stands apart on a capsule of its own: beside a separator dot, an
    // Arabic-Indic digit reads as a longer number (the dot looks like its zero).
    const QFontMetricsF metrics(font);
    const QString number = countText(count);
    const QSizeF capsule(std::ceil(metrics.horizontalAdvance(number)) + 10, std::ceil(metrics.height()) + 2);
    const QString words = titleWords(title);
    const int wordsRoom = std::max(0, content.width() - 16 - 6 - static_cast<int>(capsule.width()));
    const int wordsWidth = std::min(wordsRoom, static_cast<int>(std::ceil(metrics.horizontalAdvance(words))));
    const QRect text = placedIn(row, QRect(content.left() + 16, content.top(), wordsWidth, content.height()),
                                option.direction);
    const int alignment = static_cast<int>(QStyle::visualAlignment(option.direction, Qt::AlignLeading | Qt::AlignVCenter));
    painter.drawText(text, alignment, metrics.elidedText(words, Qt::ElideRight, wordsWidth));
    const QRect badge = placedIn(row,
                                 QRect(content.left() + 16 + wordsWidth + 6,
                                       content.top() + static_cast<int>((content.height() - capsule.height()) / 2),
                                       static_cast<int>(capsule.width()), static_cast<int>(capsule.height())),
                                 option.direction);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(option.palette.color(QPalette::WindowText), 0.08));
    painter.drawRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
    painter.setPen(option.palette.color(QPalette::PlaceholderText));
    painter.drawText(badge, Qt::AlignCenter, number);
}

void ClipboardMenuHistoryRowDelegate::paintRecord(QPainter& painter, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index, const ClipboardRecord& record) const
{
    const QWidget* widget = option.widget;
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const auto environment = widget ? ClipboardAppearanceEnvironment::valuesFor(widget)
                                    : ClipboardAppearanceEnvironment::desktopValues();
    const QColor accent = environment.accentColor;
    const Qt::LayoutDirection direction = option.direction;
    const bool hovered = index.data(MenuModel::HoveredRole).toBool();
    const bool copied = index.data(MenuModel::CopiedRole).toBool();
    // Each part of the look at rest, or where its motion has it now.
    const auto now = [this, &record](int channel, double atRest) {
        return motion_ ? motion_->transitions().value(record.id, channel, atRest) : atRest;
    };
    const double hover = now(ClipboardHistoryRowMotion::hoverChannel, hovered ? 1 : 0);
    const double hoverShown = std::clamp(hover, 0.0, 1.0);
    const double copiedShown = std::clamp(now(ClipboardHistoryRowMotion::copiedChannel, copied ? 1 : 0), 0.0, 1.0);
    const QRect row = rowIn(option.rect);
    // The pill keeps its room while it fades out.
    const RowParts parts = partsFor(row.width(), row.height(), copied || copiedShown > 0, option.font);

    // The card, washed in the accent colour; under the pointer it grows a little (never
    // with reduced motion), casts a soft shadow and takes an accent edge.
    const QRectF card = QRectF(row).adjusted(8.5, 0.5, -4.5, -0.5);
    if (!environment.reduceMotion && hover != 0) {
        const double scale = 1 + (hoverScale - 1) * hover;
        painter.translate(card.center());
        painter.scale(scale, scale);
        painter.translate(-card.center());
    }
    if (hoverShown > 0)
        paintClipboardSoftShadow(painter, card, 9, withAlpha(accent, hoverShadowOpacity * hoverShown),
                                 hoverShadowRadius);
    if (widget)
        ClipboardCardStyle::paint(painter, card, ClipboardCardStyle::colorsFor(widget));
    QPainterPath shape;
    shape.addRoundedRect(card, 9, 9);
    // The keyboard's current row is washed as a pointed-at one, and ringed.
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    const double wash = focused ? 1.0 : hoverShown;
    painter.fillPath(shape, withAlpha(accent, 0.025 + (0.1 - 0.025) * wash));
    if (focused) {
        paintClipboardFocusRing(painter, card, accent, 9);
    } else if (hoverShown > 0.003) {
        // The hover edge is rounder than the card (14 against 9), drawn inside it.
        painter.setPen(QPen(withAlpha(accent, 0.5 * hoverShown), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), hoverBorderRadius - 0.5, hoverBorderRadius - 0.5);
    }

    // The picture of an image, else the source application's icon, on a rounded frame.
    const QRect frame = placedIn(row, parts.icon, direction);
    painter.save();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(frame), 7, 7);
    painter.setClipPath(rounded, Qt::IntersectClip);
    switch (kindTraits(record.kind).look) {
    case ClipboardKindLook::picture:
        ClipboardThumbnailView::paint(painter, frame, thumbnails_.thumbnail(record, thumbnailPixelSize), ratio);
        break;
    case ClipboardKindLook::textLines:
        ClipboardSourceIcon::paint(painter, frame.adjusted(4, 4, -4, -4), record,
                                   widget ? ClipboardSourceIcon::symbolColor(widget)
                                          : withAlpha(option.palette.color(QPalette::WindowText), 0.55),
                                   ratio);
        break;
    }
    painter.restore();

    // The preview over the meta line.
    const int textLeft = parts.icon.right() + 1 + 9;
    const int textWidth = std::max(1, parts.leading.right() + 1 - textLeft);
    const bool unsaved = index.data(MenuModel::UnsavedRole).toBool();
    const TextLayout layout = textLayoutFor(record, unsaved, option.font);
    const QFont preview = previewFont(option.font);
    QStringList previewLines = layout.previewLines;
    if (textWidth < previewLineWidth && !previewLines.isEmpty()) {
        // Beside the copied pill the preview takes the room left, in as many lines as at
        // rest (the row keeps its height), its end cut short rather than hidden under the pill.
        previewLines = previewLines_.lines(record.localizedPreview(), preview, textWidth);
        if (previewLines.size() > layout.previewLines.size())
            previewLines = {QFontMetricsF(preview).elidedText(oneLine(record.localizedPreview()), Qt::ElideRight, textWidth)};
    }
    painter.setFont(preview);
    painter.setPen(option.palette.color(QPalette::WindowText));
    painter.setClipRect(placedIn(row, parts.leading, direction), Qt::IntersectClip);
    const int leadingTop = Qt::AlignLeading | Qt::AlignTop;
    // The lines are counted already: the rectangle only places them.
    ClipboardEmoji::drawText(painter, placedIn(row, QRect(textLeft, 6, textWidth, parts.leading.height()), direction),
                             static_cast<int>(QStyle::visualAlignment(direction, Qt::Alignment(leadingTop))),
                             previewLines.join(QLatin1Char('\n')));

    const QFont metaFont = metaFontFor(option.font);
    const int metaHeight = layout.metaHeight;
    const int metaTop = metaTopFor(row, layout);
    ClipboardItemBadges::paint(painter,
                               placedIn(row, QRect(textLeft, metaTop, layout.badges.width(), metaHeight), direction),
                               record, true, unsaved, environment.colorScheme == ColorScheme::dark, accent,
                               option.font, direction, ratio, widget);
    const QRect meta = metaRect(row, layout, copied || copiedShown > 0, option.font);
    painter.setFont(metaFont);
    painter.setPen(option.palette.color(QPalette::PlaceholderText));
    // The meta line is the interface's own sentence: its values are isolated and its
    // direction is the interface's, so only the interface tells which way it reads.
    painter.save();
    painter.setLayoutDirection(direction);
    painter.drawText(placedIn(row, meta, direction),
                     static_cast<int>(QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignVCenter))
                         | Qt::TextSingleLine,
                     metaFor(record, meta.width(), metaFont));
    painter.restore();
    painter.setClipping(false);

    // The copied pill (growing in as it fades in), the actions button and the pin.
    if (copiedShown > 0) {
        const QRectF pill = placedIn(row, parts.pill, direction);
        const double scale =
            ClipboardHistoryRowMotion::copiedStartScale + (1 - ClipboardHistoryRowMotion::copiedStartScale) * copiedShown;
        painter.save();
        painter.setOpacity(painter.opacity() * copiedShown);
        painter.translate(pill.center());
        painter.scale(scale, scale);
        painter.translate(-pill.center());
        ClipboardCopyPill::paint(painter, pill.toRect(), true, option.font, environment.colorScheme, accent);
        painter.restore();
    }
    QColor secondary = option.palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    const auto symbol = [&](const QRect& button, const QString& name, const QColor& color) {
        const QRect at = placedIn(row, button, direction);
        painter.drawPixmap(QPointF(at.left() + (at.width() - buttonIconSide) / 2.0,
                                   at.top() + (at.height() - buttonIconSide) / 2.0),
                           ClipboardIcon::pixmap(name, color, buttonIconSide, ratio));
    };
    symbol(parts.menu, QStringLiteral("ellipsis"), secondary);
    // The pin bounces when it is pinned or unpinned.
    const double bounce = ClipboardSymbolBounce::scaleAt(now(ClipboardHistoryRowMotion::pinBounceChannel, 1));
    const QPointF pinCentre = QRectF(placedIn(row, parts.pin, direction)).center();
    painter.save();
    painter.translate(pinCentre);
    painter.scale(bounce, bounce);
    painter.translate(-pinCentre);
    if (record.isPinned)
        symbol(parts.pin, QStringLiteral("pin.fill"), pinnedOrange());
    else
        symbol(parts.pin, QStringLiteral("pin"), secondary);
    painter.restore();
}

bool ClipboardMenuHistoryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                                const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const MenuModel* model = menuListModelOf(index);
    const MenuModel::Entry* entry = model ? model->entryAt(index.row()) : nullptr;
    if (event->type() != QEvent::ToolTip || !entry || entry->title || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const bool copied = index.data(MenuModel::CopiedRole).toBool();
    QString tip = toolTip(entry->record, partAt(option.rect, copied, option.font, option.direction, event->pos()));
    if (index.data(MenuModel::UnsavedRole).toBool()) {
        // The badges start the meta line, as paintRecord draws them.
        const QRect row = rowIn(option.rect);
        const TextLayout layout = textLayoutFor(entry->record, true, option.font);
        const int textLeft = partsFor(row.width(), row.height(), copied, option.font).icon.right() + 1 + 9;
        const QRect area = placedIn(
            row, QRect(textLeft, metaTopFor(row, layout), layout.badges.width(), layout.metaHeight), option.direction);
        if (ClipboardItemBadges::unsavedBadgeRect(area, entry->record, true, option.font, option.direction)
                .contains(event->pos()))
            tip = index.data(MenuModel::UnsavedExplanationRole).toString();
    }
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}

} // namespace kelmar

#include "moc_clipboard_menu_history_row_delegate.cpp"
