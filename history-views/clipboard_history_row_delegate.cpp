/*
 * Measures and paints the clipboard history list's rows as rounded cards, draws the divider rows
 * between sections, and answers hit tests and tooltips on them. layoutFor computes a row's
 * geometry in the card's own coordinates; placed and placedF move those rectangles into the view
 * and mirror them for right to left. sizeHint, paintRecord, actionAt, unsavedMarkContains and
 * helpEvent all build on that same layout, so what is measured, drawn and hit-tested agrees.
 * sizeHint remembers heights under a key of the inputs that shape them. paint reuses a cached
 * picture for rows at rest, identified by a digest of what they show, and draws live otherwise,
 * with animated values taken from the optional row motion.
 */
#include "history-views/clipboard_history_row_delegate.h"

#include "appearance/clipboard_emoji.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_icon.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_shortcut_text.h"
#include "appearance/clipboard_soft_shadow.h"
#include "appearance/clipboard_symbol_bounce.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_row_motion.h"
#include "history-views/clipboard_item_badges.h"
#include "widgets/clipboard_painted_list.h"
#include "history-views/clipboard_preview_lines.h"
#include "history-views/clipboard_relative_time.h"
#include "history-views/clipboard_row_look.h"
#include "history-views/clipboard_source_icon.h"
#include "history-views/clipboard_text_colors.h"
#include "history-views/clipboard_thumbnail_cache.h"
#include "history-views/clipboard_thumbnail_view.h"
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

using Model = ClipboardHistoryListModel;
using Motion = ClipboardHistoryRowMotion;

// Card-local metrics in pixels: the insets of the icon and the preview, the bottom space that the
// shortcut box and the action pill sit in, and the gaps between the column's parts and between
// action buttons.
constexpr int leadingPadding = 12;
constexpr int topPadding = 11;
constexpr int bottomPadding = 30;
constexpr int iconSide = 26;
constexpr int columnSpacing = 5;
constexpr int contentSpacing = 10;
constexpr int metaSpacing = 5;
constexpr int actionButtonSide = 20;
constexpr int actionSpacing = 12;
constexpr int actionIconSide = 13;
const QColor copiedGreen(52, 199, 89);

const Model* listModelOf(const QModelIndex& index)
{
    return qobject_cast<const Model*>(index.model());
}

// The viewport's width is preferred over option.rect so every row is measured at the width the
// list shows; the result is never below 1.
int cardWidthFor(const QStyleOptionViewItem& option)
{
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    return std::max(1, width - 2 * ClipboardHistoryRowDelegate::sideMargin);
}

QFont shortcutFont(const QFont& base)
{
    QFont font = base;
    font.setFamily(QStringLiteral("monospace"));
    // 9 × 0.75 + 0.5 gives 7.25 points for the shortcut label.
    font.setPointSizeF(9 * 0.75 + 0.5);
    font.setWeight(QFont::Medium);
    return font;
}

// A rectangle of the card's own coordinates, placed in the card and mirrored for right to left.
QRect placed(const QRect& card, const QRect& local, Qt::LayoutDirection direction)
{
    // QStyle::visualRect mirrors the rectangle inside the card, so the leading edge becomes the
    // right edge in right-to-left layouts.
    const QRect inCard = local.translated(card.topLeft());
    return QStyle::visualRect(direction, card, inCard);
}

QRectF placedF(const QRect& card, const QRectF& local, Qt::LayoutDirection direction)
{
    QRectF inCard = local.translated(card.topLeft());
    // For example, a card at x 10, 100 wide, has right() 109; a strip at local x 0, 3 wide, spans
    // 10 to 13 and moves to start at 10 + 109 + 1 − 13 = 107, touching the card's right edge.
    if (direction == Qt::RightToLeft)
        inCard.moveLeft(card.left() + card.right() + 1 - inCard.right());
    return inCard;
}

} // namespace

ClipboardHistoryRowDelegate::ClipboardHistoryRowDelegate(ClipboardThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), thumbnails_(thumbnails)
{
    // The age texts change words with the language, so their measured width is dropped and taken
    // again on the next call.
    Settings::onChange(UserDefaults::standard(), Settings::language, this, [this] { ageRoom_.reset(); });
}

int ClipboardHistoryRowDelegate::ageRoom(const QFont& base) const
{
    // Asked for every row measured: the base font's shared data makes the check cheap.
    if (!ageRoom_ || ageRoomFont_ != base) {
        const QFont font = metaFont(base);
        // The longest count of each unit, in the words of the language.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString language = ClipboardLanguage::storedCode();
        const QFontMetricsF metrics(font);
        double widest = 0;
        // The samples reach from 59 seconds back to ten years of 366 days back; the widest
        // rendered text, rounded up to whole pixels, is the room every age is given.
        for (const qint64 seconds : {59LL, 59LL * 60, 23LL * 3600, 6LL * 86400, 3LL * 7 * 86400, 11LL * 30 * 86400,
                                     10LL * 366 * 86400})
            widest = std::max(widest, metrics.horizontalAdvance(ClipboardRelativeTime::text(now.addSecs(-seconds), now, language)));
        ageRoom_ = static_cast<int>(std::ceil(widest));
        ageRoomFont_ = base;
    }
    return *ageRoom_;
}

QFont ClipboardHistoryRowDelegate::previewFont(const QFont& base)
{
    QFont font = base;
    // 12 × 0.75 + 1 gives 10 points for the preview; metaFont below gives 10 × 0.75 + 0.5 = 8
    // points.
    font.setPointSizeF(12 * 0.75 + 1);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont ClipboardHistoryRowDelegate::metaFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(10 * 0.75 + 0.5);
    return font;
}

QString ClipboardHistoryRowDelegate::sourceText(const ClipboardRecord& record)
{
    // Without a known source the line says nothing more: the kind's badge already names
    // the kind ("Image · Image" otherwise).
    return record.sourceApp.value_or(QString()).trimmed();
}

ClipboardRowLayout ClipboardHistoryRowDelegate::layoutFor(const ClipboardRecord& record, const QFont& base,
                                                          int cardWidth, ClipboardPreviewLineCache* cache, int ageRoom)
{
    ClipboardRowLayout layout;
    // Picture kinds get a thumbnail at the trailing edge, which narrows the text column by 44
    // pixels plus a gap.
    const bool image = kindTraits(record.kind).look == ClipboardKindLook::picture;
    layout.icon = QRect(leadingPadding, topPadding, iconSide, iconSide);
    const int columnLeft = leadingPadding + iconSide + contentSpacing;
    const int thumbnailWidth = image ? 44 + contentSpacing : 0;
    // For example, a 400-pixel card gives a column starting at 12 + 26 + 10 = 48 and 400 − 48 − 12
    // = 340 wide, or 286 with a thumbnail.
    const int columnWidth = std::max(1, cardWidth - columnLeft - leadingPadding - thumbnailWidth);
    const QFont preview = previewFont(base);
    const QString text = record.localizedPreview();
    // Without a cache the lines are broken afresh on every call; an empty result still counts as
    // one line for the height.
    layout.previewLines = cache ? cache->lines(text, preview, columnWidth) : previewLines(text, preview, columnWidth);
    const int lineCount = std::max<int>(1, static_cast<int>(layout.previewLines.size()));
    const int previewHeight = QFontMetrics(preview).lineSpacing() * lineCount + 2;
    layout.preview = QRect(columnLeft, topPadding, columnWidth, previewHeight);
    // The unsaved mark is as high as the other badges: a row keeps its height with it.
    const QSize badges = ClipboardItemBadges::sizeFor(record, true, false, base);
    const int metaLineHeight = std::max(badges.height(), QFontMetrics(metaFont(base)).height());
    // A source that would be cut short beside the age moves the age to a line of its own.
    if (const QString source = sourceText(record); ageRoom > 0 && !source.isEmpty()) {
        const QFontMetricsF metrics(metaFont(base));
        // The widest possible age is used rather than the current one, so the wrap decision, and
        // the row's height, stay the same as the age text changes; otherwise metaWraps is left
        // untouched.
        const double oneLine = badges.width() + metaSpacing + metrics.horizontalAdvance(source) + metaSpacing
                               + metrics.horizontalAdvance(QString::fromUtf8("·")) + metaSpacing + ageRoom;
        layout.metaWraps = oneLine > columnWidth;
    }
    // The second line starts 2 pixels below the first, as paintRecord's lineTop step places it.
    const int metaHeight = layout.metaWraps ? 2 * metaLineHeight + 2 : metaLineHeight;
    layout.metaLineHeight = metaLineHeight;
    layout.meta = QRect(columnLeft, topPadding + previewHeight + columnSpacing, columnWidth, metaHeight);
    if (image)
        layout.thumbnail = QRect(cardWidth - leadingPadding - 44, topPadding, 44, 36);
    // For example, two preview lines of 14-pixel spacing give 30, a 16-pixel meta line gives 30 +
    // 5 + 16 = 51 above the 26 of the icon, and the row is 11 + 51 + 30 = 92 high.
    const int contentHeight = std::max({iconSide, previewHeight + columnSpacing + metaHeight, image ? 36 : 0});
    layout.height = topPadding + contentHeight + bottomPadding;
    layout.card = QRect(0, 0, cardWidth, layout.height);
    return layout;
}

QString ClipboardHistoryRowDelegate::fittedSource(const ClipboardRecord& record, const ClipboardRowLayout& layout,
                                                  int badgesWidth, const QString& age, const QFont& metaText)
{
    const QString source = sourceText(record);
    if (source.isEmpty())
        return {};
    const QFontMetricsF metrics(metaText);
    // Whole pixels wide enough for the text: an elision only where it is really short.
    const auto widthOf = [&metrics](const QString& part) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(part)));
    };
    // The source gives way first when the line is short; on two lines the age has the
    // second to itself.
    const int fixedWidth = layout.metaWraps ? -metaSpacing : widthOf(QString::fromUtf8("·")) + metaSpacing + widthOf(age);
    const int sourceWidth = layout.meta.width() - badgesWidth - metaSpacing - fixedWidth - metaSpacing;
    // For example, a 286-wide meta line with 40 of badges, a 3-pixel dot and a 50-pixel age leaves
    // 286 − 40 − 5 − 58 − 5 = 178 for the source; room no wider than "W…" drops the source
    // entirely rather than showing a sliver.
    if (sourceWidth <= widthOf(QStringLiteral("W…")))
        return {};
    return widthOf(source) <= sourceWidth ? source : metrics.elidedText(source, Qt::ElideRight, sourceWidth);
}

QString ClipboardHistoryRowDelegate::shownSource(const ClipboardRecord& record, const QRect& itemRect, const QFont& base,
                                                 bool unsaved) const
{
    const QRect card = cardIn(itemRect);
    // The same layout, age text and badge width as paintRecord uses, so the result is the source
    // text as drawn.
    const ClipboardRowLayout layout = layoutFor(record, base, card.width(), &previewLines_, ageRoom(base));
    const QString age = ClipboardRelativeTime::text(record.createdAt.toDateTime(), ClipboardLanguage::storedCode());
    return fittedSource(record, layout, ClipboardItemBadges::sizeFor(record, true, unsaved, base).width(), age,
                        metaFont(base));
}

ClipboardRowActions ClipboardHistoryRowDelegate::actionsFor(const QRect& card, bool copied, const QFont& base)
{
    // Laid out from the trailing edge: delete, pin, copy, then "Copied ✓" while it shows.
    ClipboardRowActions actions;
    const int copiedWidth =
        copied ? QFontMetrics(base).horizontalAdvance(ClipboardL10n::string("Copied ✓")) + actionSpacing : 0;
    // Without "Copied ✓" the pill is 9 + 60 + 24 + 9 = 102 wide and 30 high; the label adds its
    // own width plus one spacing.
    const int width = 9 + copiedWidth + 3 * actionButtonSide + 2 * actionSpacing + 9;
    const int height = 5 + actionButtonSide + 5;
    // The pill's right side sits 10 in from the card's right and its bottom 2 above the card's
    // bottom, in card-local coordinates that placed mirrors for right to left.
    actions.pill = QRect(card.width() - 10 - width, card.height() - 2 - height, width, height);
    int x = actions.pill.left() + 9;
    const int y = actions.pill.top() + 5;
    if (copied) {
        actions.copiedText = QRect(x, y, copiedWidth - actionSpacing, actionButtonSide);
        x += copiedWidth;
    }
    actions.copy = QRect(x, y, actionButtonSide, actionButtonSide);
    x += actionButtonSide + actionSpacing;
    actions.pin = QRect(x, y, actionButtonSide, actionButtonSide);
    x += actionButtonSide + actionSpacing;
    actions.remove = QRect(x, y, actionButtonSide, actionButtonSide);
    return actions;
}

QRect ClipboardHistoryRowDelegate::cardIn(const QRect& itemRect)
{
    // The bottom rowSpacing that sizeHint adds to each row is left outside the card as the gap to
    // the next row.
    return itemRect.adjusted(sideMargin, 0, -sideMargin, -rowSpacing);
}

ClipboardHistoryRowDelegate::Action ClipboardHistoryRowDelegate::actionAt(const QRect& itemRect, bool copied,
                                                                          const QFont& base,
                                                                          Qt::LayoutDirection direction,
                                                                          const QPoint& point)
{
    const QRect card = cardIn(itemRect);
    // copied must match what is drawn: the label widens the pill and so moves every button.
    const ClipboardRowActions actions = actionsFor(QRect(QPoint(), card.size()), copied, base);
    if (placed(card, actions.copy, direction).contains(point))
        return Action::copy;
    if (placed(card, actions.pin, direction).contains(point))
        return Action::pin;
    if (placed(card, actions.remove, direction).contains(point))
        return Action::remove;
    // Points on the pill's padding or the "Copied ✓" label hit no action.
    return Action::none;
}

QSize ClipboardHistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Model* model = listModelOf(index);
    const int width = cardWidthFor(option) + 2 * sideMargin;
    // Without this model the row takes no height.
    if (!model)
        return QSize(width, 0);
    switch (model->kindAt(index.row())) {
    case Model::RowKind::pinnedHeader:
        // Header and gap rows have fixed heights, each plus the spacing below it.
        return QSize(width, pinnedHeaderHeight_ + rowSpacing);
    case Model::RowKind::recentHeader:
        return QSize(width, recentHeaderHeight_ + rowSpacing);
    case Model::RowKind::sectionGap:
        return QSize(width, gapHeight + rowSpacing);
    default:
        break;
    }
    const std::optional<ClipboardRecord> record = model->recordAt(index.row());
    // A row without a record collapses to zero height.
    if (!record)
        return QSize(width, 0);
    // Any seed but 0: with one, Qt hashes the record's texts with its fast hash. The age's
    // room follows the interface language.
    const int cardWidth = cardWidthFor(option);
    const int room = ageRoom(option.font);
    // The key changes whenever the record's contents, the font, the card width or the age room
    // change, so a stale height is never returned for changed inputs.
    const size_t key = qHashMulti(0, qHash(*record, 0x6b656c6d61720004), qHash(option.font), cardWidth, room);
    if (const std::optional<int> known = heights_.find(record->id, key))
        return QSize(width, *known);
    const int height = layoutFor(*record, option.font, cardWidth, &previewLines_, room).height + rowSpacing;
    heights_.remember(record->id, key, height);
    return QSize(width, height);
}

void ClipboardHistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const Model* model = listModelOf(index);
    if (!model)
        return;
    const Model::RowKind kind = model->kindAt(index.row());
    if (kind == Model::RowKind::sectionGap) {
        // The divider between the sections, 10 in from the row's sides.
        const QRect card = cardIn(option.rect);
        painter->fillRect(QRect(card.left() + 10, option.rect.top() + 7, card.width() - 20, 1),
                          QColor(127, 127, 127, 64));
        return;
    }
    const std::optional<ClipboardRecord> record = model->recordAt(index.row());
    if (!record)
        return;
    // A row at rest is drawn once into a picture kept under its id and look digest; any other row
    // is painted straight to the view.
    const std::optional<QByteArray> look = restingLook(option, index, *record);
    if (!look) {
        paintRecord(*painter, option, index, *record);
        return;
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        pictures_.setBudgetFor(view->viewport()->size(), view->devicePixelRatioF());
    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    // The cache calls back with the rectangle to draw into when it has no picture for this digest.
    pictures_.draw(*painter, option.rect, ratio, record->id, *look, [&](QPainter& picture, const QRect& rect) {
        QStyleOptionViewItem placed = option;
        placed.rect = rect;
        paintRecord(picture, placed, index, *record);
    });
}

std::optional<QByteArray> ClipboardHistoryRowDelegate::restingLook(const QStyleOptionViewItem& option,
                                                                const QModelIndex& index,
                                                                const ClipboardRecord& record) const
{
    // A selected row's glow reaches outside its rectangle; pointed at, copied, current
    // or moving, a row changes from frame to frame.
    if (option.state.testFlag(QStyle::State_HasFocus) || option.state.testFlag(QStyle::State_MouseOver)
        || index.data(Model::SelectedRole).toBool() || index.data(Model::CopiedRole).toBool()
        || (motion_ && !motion_->isAtRest(record.id)))
        return std::nullopt;
    const bool picture = kindTraits(record.kind).look == ClipboardKindLook::picture;
    ClipboardRowLook look(option, record, index.data(Model::UnsavedRole).toBool(),
                          picture ? thumbnails_.thumbnail(record, thumbnailPixelSize) : std::nullopt);
    look.add(ClipboardRelativeTime::text(record.createdAt.toDateTime(), ClipboardLanguage::storedCode()))
        .add(index.data(Model::ShortcutRole).toInt())
        .add({pinnedOrange()});
    if (const QWidget* widget = option.widget)
        look.add({secondaryTextColor(widget), tertiaryTextColor(widget)});
    return look.digest();
}

void ClipboardHistoryRowDelegate::paintRecord(QPainter& painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index, const ClipboardRecord& record) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Qt::LayoutDirection direction = option.direction;
    // The row is laid out in the interface's direction; each text reads in its own.
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    const QWidget* widget = option.widget;
    const auto environment = widget ? ClipboardAppearanceEnvironment::valuesFor(widget)
                                    : ClipboardAppearanceEnvironment::desktopValues();
    const QColor accent = environment.accentColor;
    const QColor text = option.palette.color(QPalette::WindowText);
    // The fainter colours are made readable over the theme's backgrounds, as the
    // window's other secondary texts are.
    const QColor secondary = widget ? secondaryTextColor(widget) : withAlpha(text, 0.62);
    const QColor tertiary = widget ? tertiaryTextColor(widget) : withAlpha(text, 0.45);
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const bool selected = index.data(Model::SelectedRole).toBool();
    const bool copied = index.data(Model::CopiedRole).toBool();
    const bool hovering = option.state.testFlag(QStyle::State_MouseOver);
    // Each part of the look at rest, or where its motion has it now.
    const auto now = [this, &record](int channel, double atRest) {
        // Without a motion object every part is drawn at rest.
        return motion_ ? motion_->transitions().value(record.id, channel, atRest) : atRest;
    };
    const double hover = now(Motion::hoverChannel, hovering ? 1 : 0);
    const double selection = now(Motion::selectionChannel, selected ? 1 : 0);
    // The copied value is clamped because it scales opacity and size below.
    const double copiedShown = std::clamp(now(Motion::copiedChannel, copied ? 1 : 0), 0.0, 1.0);
    const QRect card = cardIn(option.rect);
    const ClipboardRowLayout layout = layoutFor(record, option.font, card.width(), &previewLines_, ageRoom(option.font));

    // The pointer lifts the row a little (never with reduced motion).
    if (!environment.reduceMotion && hover != 0) {
        const QPointF centre = QRectF(card).center();
        // The scale grows from 1 toward hoverScale as the hover value goes from 0 to 1, about the
        // card's centre.
        const double scale = 1 + (Motion::hoverScale - 1) * hover;
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }

    // Glow, background, pin tint, selection and border.
    const QRectF area = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selection > 0)
        paintClipboardSoftShadow(painter, area, 8, withAlpha(accent, 0.1 * std::min(1.0, selection)), 8);
    QPainterPath shape;
    shape.addRoundedRect(area, 8, 8);
    if (record.isPinned)
        painter.fillPath(shape, withAlpha(pinnedOrange(), 0.07));
    // Selected: 0.13 and 0.65; hovered: 0.065 and 0.22.
    const double unselected = std::max(0.0, 1 - selection);
    // For example, selection 0.5 and hover 1 leave 0.5 unselected, giving a fill of 0.065 + 0.0325
    // = 0.0975 and a border of 0.325 + 0.11 = 0.435.
    const double fill = 0.13 * selection + 0.065 * std::max(0.0, hover) * unselected;
    if (fill > 0)
        painter.fillPath(shape, withAlpha(accent, std::min(1.0, fill)));
    if (const double flash = now(Motion::flashChannel, 0); flash > 0)
        painter.fillPath(shape, withAlpha(accent, flash));
    const double border = 0.65 * selection + 0.22 * std::max(0.0, hover) * unselected;
    // Borders fainter than 0.003 are skipped, as at the end of a fade.
    if (border > 0.003) {
        painter.setPen(QPen(withAlpha(accent, std::min(1.0, border)), 0.75));
        painter.drawPath(shape);
    }
    if (option.state.testFlag(QStyle::State_HasFocus))
        paintClipboardFocusRing(painter, area, accent, 8);
    if (record.isPinned) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(pinnedOrange(), 0.9));
        // A 3-pixel strip on the leading edge, 9 pixels short of the card's top and bottom.
        painter.drawRoundedRect(placedF(card, QRectF(0, 9, 3, card.height() - 18), direction), 1.5, 1.5);
    }

    // Source icon, preview, meta line, thumbnail.
    ClipboardSourceIcon::paint(painter, placed(card, layout.icon, direction), record,
                               widget ? ClipboardSourceIcon::symbolColor(widget) : withAlpha(text, 0.55), ratio);
    painter.setFont(previewFont(option.font));
    painter.setPen(text);
    const QRect preview = placed(card, layout.preview, direction);
    // The lines are drawn as one text so their breaks are the ones the layout measured.
    ClipboardEmoji::drawText(painter, preview,
                             static_cast<int>(QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignTop)),
                             layout.previewLines.join(QLatin1Char('\n')));

    const bool unsaved = index.data(Model::UnsavedRole).toBool();
    const QSize badges = ClipboardItemBadges::sizeFor(record, true, unsaved, option.font);
    int leading = 0;
    int lineTop = layout.meta.top();
    // Each part starts where the last one ended plus a gap; resetting leading and moving lineTop
    // starts a second line.
    const auto metaPart = [&](int width) {
        QRect part(layout.meta.left() + leading, lineTop, width, layout.metaLineHeight);
        leading += width + metaSpacing;
        return placed(card, part, direction);
    };
    // The badges are drawn with the actual unsaved state, while layoutFor measured room for the
    // unsaved mark.
    ClipboardItemBadges::paint(painter, metaPart(badges.width()), record, true, unsaved,
                               environment.colorScheme == ColorScheme::dark, accent, option.font, direction, ratio,
                               widget);
    const QFont metaText = metaFont(option.font);
    const QFontMetricsF metrics(metaText);
    // Whole pixels wide enough for the text: an elision only where it is really short.
    const auto widthOf = [&metrics](const QString& part) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(part)));
    };
    const QString dot = QString::fromUtf8("·");
    const QString age = ClipboardRelativeTime::text(record.createdAt.toDateTime(), ClipboardLanguage::storedCode());
    painter.setFont(metaText);
    painter.setPen(tertiary);
    const int textFlags = static_cast<int>(QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignVCenter))
                          | Qt::TextSingleLine;
    if (!sourceText(record).isEmpty()) {
        if (const QString shown = fittedSource(record, layout, badges.width(), age, metaText); !shown.isEmpty())
            painter.drawText(metaPart(widthOf(shown)), textFlags, shown);
        // On two lines the age starts the second line at the column's leading edge; on one line a
        // dot separates it from the source.
        if (layout.metaWraps) {
            leading = 0;
            lineTop += layout.metaLineHeight + 2;
        } else {
            painter.drawText(metaPart(widthOf(dot)), textFlags, dot);
        }
    }
    // The age gets what is left of the line, never a negative width, and is elided only when that
    // is narrower than its text.
    const int ageWidth = std::max(0, std::min(widthOf(age), layout.meta.width() - leading));
    painter.drawText(metaPart(ageWidth), textFlags,
                     ageWidth >= widthOf(age) ? age : metrics.elidedText(age, Qt::ElideRight, ageWidth));

    if (kindTraits(record.kind).look == ClipboardKindLook::picture) {
        const QRect frame = placed(card, layout.thumbnail, direction);
        painter.save();
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(frame), 4, 4);
        // The thumbnail is clipped to 4-pixel rounded corners; the save and restore confine the
        // clip to it.
        painter.setClipPath(rounded, Qt::IntersectClip);
        ClipboardThumbnailView::paint(painter, frame, thumbnails_.thumbnail(record, thumbnailPixelSize), ratio);
        painter.restore();
    }

    // Ctrl+number, bottom-leading.
    if (const QVariant number = index.data(Model::ShortcutRole); number.isValid()) {
        const QFont font = shortcutFont(option.font);
        painter.setFont(font);
        const QString label = clipboardQuickCopyShortcutText(number.toInt());
        // The box is the label's size plus 10 by 4 pixels of padding, 12 in from the leading edge
        // and 7 above the card's bottom.
        const QSizeF size = QFontMetricsF(font).size(0, label) + QSizeF(10, 4);
        const QRectF box =
            placedF(card, QRectF(12, card.height() - 7 - size.height(), size.width(), size.height()), direction);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(text, 0.045));
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(secondary);
        painter.drawText(box, Qt::AlignCenter, label);
    }

    // Quick actions while hovered or copied, fading in and out with them.
    const double actionsShown = std::clamp(std::max(hover, copiedShown), 0.0, 1.0);
    if (actionsShown > 0.003) {
        // A copied value still above zero keeps the pill wide while the label fades out after the
        // row stops being copied.
        const bool withCopied = copied || copiedShown > 0;
        const ClipboardRowActions actions = actionsFor(QRect(QPoint(), card.size()), withCopied, option.font);
        painter.save();
        painter.setOpacity(painter.opacity() * actionsShown);
        const QRectF pill = placed(card, actions.pill, direction);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(option.palette.color(QPalette::Window), 0.85));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        if (withCopied && copiedShown > 0) {
            // "Copied ✓" grows from 95 % as it fades in.
            const QRectF text = placed(card, actions.copiedText, direction);
            // The scale runs from the starting scale to 1 with the copied value: at 0.5, 0.95 +
            // 0.05 × 0.5 = 0.975.
            const double scale = Motion::copiedStartScale + (1 - Motion::copiedStartScale) * copiedShown;
            painter.save();
            painter.setOpacity(painter.opacity() * copiedShown);
            painter.translate(text.center());
            painter.scale(scale, scale);
            painter.translate(-text.center());
            painter.setFont(option.font);
            painter.setPen(copiedGreen);
            painter.drawText(text, Qt::AlignCenter, ClipboardL10n::string("Copied ✓"));
            painter.restore();
        }
        // Each icon is rotated and scaled about its button's centre, then drawn centred there.
        const auto symbol = [&](const QRect& button, const QString& name, double turn = 0, double scale = 1) {
            const QRectF at = placed(card, button, direction);
            const QPixmap pixmap = ClipboardIcon::pixmap(name, secondary, actionIconSide, ratio);
            painter.save();
            painter.translate(at.center());
            painter.rotate(turn);
            painter.scale(scale, scale);
            painter.drawPixmap(QPointF(-actionIconSide / 2.0, -actionIconSide / 2.0), pixmap);
            painter.restore();
        };
        symbol(actions.copy, copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
        // The pin leans when pinned and bounces when that changes.
        symbol(actions.pin, record.isPinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
               Motion::pinTiltDegrees * now(Motion::pinTiltChannel, record.isPinned ? 1 : 0),
               ClipboardSymbolBounce::scaleAt(now(Motion::pinBounceChannel, 1)));
        symbol(actions.remove, QStringLiteral("trash"));
        painter.restore();
    }
    painter.restore();
}

bool ClipboardHistoryRowDelegate::unsavedMarkContains(const QStyleOptionViewItem& option,
                                                      const ClipboardRecord& record, const QPoint& point) const
{
    // The badges start the meta line, as paintRecord draws them.
    const QRect card = cardIn(option.rect);
    const ClipboardRowLayout layout = layoutFor(record, option.font, card.width(), &previewLines_, ageRoom(option.font));
    // Badges are sized with the unsaved mark present, as helpEvent only asks about rows that carry
    // it.
    const QSize badges = ClipboardItemBadges::sizeFor(record, true, true, option.font);
    const QRect area = placed(card, QRect(layout.meta.topLeft(), QSize(badges.width(), layout.metaLineHeight)),
                              option.direction);
    return ClipboardItemBadges::unsavedBadgeRect(area, record, true, option.font, option.direction).contains(point);
}

void ClipboardHistoryRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                       const QModelIndex&) const
{
    // A section header's widget fills its row above the spacing to the next row.
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -rowSpacing));
}

bool ClipboardHistoryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                            const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const Model* model = listModelOf(index);
    const std::optional<ClipboardRecord> record = model ? model->recordAt(index.row()) : std::nullopt;
    // Other events, rows without a record and calls without a view go to the base delegate
    // unchanged.
    if (event->type() != QEvent::ToolTip || !record || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const bool copied = index.data(Model::CopiedRole).toBool();
    QString tip;
    switch (actionAt(option.rect, copied, option.font, option.direction, event->pos())) {
    case Action::copy:
        tip = ClipboardL10n::string("Copy");
        break;
    case Action::pin:
        tip = record->isPinned ? ClipboardL10n::string("Unpin") : ClipboardL10n::string("Pin");
        break;
    case Action::remove:
        tip = ClipboardL10n::string("Delete");
        break;
    // Away from the buttons, a tip shows only over the unsaved mark of a row that carries one.
    case Action::none:
        if (index.data(Model::UnsavedRole).toBool() && unsavedMarkContains(option, *record, event->pos()))
            tip = index.data(Model::UnsavedExplanationRole).toString();
        break;
    }
    if (tip.isEmpty()) {
        // With nothing to say, any tip already showing is hidden and the event is still consumed,
        // so no other tip appears for the row.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}

} // namespace kelmar

#include "moc_clipboard_history_row_delegate.cpp"
