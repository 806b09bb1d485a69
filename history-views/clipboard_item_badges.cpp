/*
 * Works out and paints the small badges of a clipboard item: one for its kind, one while it is
 * pinned, and a "Not saved" mark when asked. The static helpers choose each badge's title, symbol
 * and colour from the item and the colour scheme, and sizeFor, unsavedBadgeRect and paint lay
 * badges out from the leading edge with the same spacing, mirrored for right to left, so a caller
 * can hit-test the mark exactly where it is painted. As a widget it holds two ClipboardTypeBadge
 * children, kind and pin, and rebuilds them whenever its item, palette or parent changes.
 */
#include "history-views/clipboard_item_badges.h"

#include "appearance/clipboard_appearance_environment.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_system_colors.h"
#include "appearance/clipboard_type_badge.h"
#include "history-views/clipboard_code_style.h"
#include "history-views/clipboard_text_colors.h"
#include "platform/localized_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>

#include <vector>

namespace kelmar {

namespace {

// Shared by the widget's layout and the static measuring and painting; the mark's rectangle is
// only right while these all use the same gap.
constexpr int badgeSpacing = 4;

QString shownTitle(const QString& title)
{
    // An empty title passes through without a lookup, as with the compact pin badge.
    return title.isEmpty() ? QString() : localizedText(title);
}

} // namespace

ClipboardItemBadges::ClipboardItemBadges(const ClipboardRecord& item, bool compact, QWidget* parent)
    : QWidget(parent), item_(item), compact_(compact)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(badgeSpacing);
    // Both badges start empty and rebuild fills them; kind comes before pin here, the same order
    // paint uses.
    kind_ = new ClipboardTypeBadge(QString(), QString(), QColor(), this);
    pin_ = new ClipboardTypeBadge(QString(), QString(), QColor(), this);
    row->addWidget(kind_, 0, Qt::AlignVCenter);
    row->addWidget(pin_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
}

void ClipboardItemBadges::setItem(const ClipboardRecord& item)
{
    item_ = item;
    rebuild();
}

bool ClipboardItemBadges::isLink(const QString& preview)
{
    // Only the start counts: a preview may be hundreds of characters, read at every paint.
    const QStringView start = QStringView(preview).trimmed();
    for (const char* scheme : {"https://", "http://", "www.", "mailto:"})
        if (start.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

ClipboardItemBadges::Badge ClipboardItemBadges::kindBadge(const ClipboardRecord& item, bool dark, const QColor& accent)
{
    const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
    const ClipboardKindTraits& traits = kindTraits(item.kind);
    // Picture kinds take their traits' badge in cyan (dark) or blue (light); text kinds fall
    // through to the checks on the preview.
    switch (traits.look) {
    case ClipboardKindLook::picture:
        return {traits.badgeTitle, QString::fromLatin1(traits.badgeSymbol),
                systemColor(dark ? ClipboardSystemColor::cyan : ClipboardSystemColor::blue, scheme)};
    case ClipboardKindLook::textLines:
        break;
    }
    // Code is checked before Link, so a preview recognised as code gets the Code badge even when
    // it begins with a scheme; text that is neither gets the kind's own badge in indigo.
    if (ClipboardCodeStyle::language(item.preview))
        return {KELMAR_TEXT("Code"), QStringLiteral("chevron.left.forwardslash.chevron.right"), accent};
    if (isLink(item.preview))
        return {KELMAR_TEXT("Link"), QStringLiteral("link"),
                systemColor(dark ? ClipboardSystemColor::orange : ClipboardSystemColor::blue, scheme)};
    QColor indigo = systemColor(ClipboardSystemColor::indigo, scheme);
    // In the dark scheme the indigo is drawn at 0.95 opacity.
    if (dark)
        indigo.setAlphaF(0.95f);
    return {traits.badgeTitle, QString::fromLatin1(traits.badgeSymbol), indigo};
}

std::optional<ClipboardItemBadges::Badge> ClipboardItemBadges::pinBadge(const ClipboardRecord& item, bool compact, bool dark)
{
    if (!item.isPinned)
        return std::nullopt;
    const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
    // The compact form drops the title and keeps only the pin symbol.
    return Badge{compact ? QString() : KELMAR_TEXT("Pinned|item badge"), QStringLiteral("pin.fill"),
                 systemColor(dark ? ClipboardSystemColor::yellow : ClipboardSystemColor::orange, scheme)};
}

ClipboardItemBadges::Badge ClipboardItemBadges::unsavedBadge(bool dark)
{
    return Badge{KELMAR_TEXT("Not saved"), QStringLiteral("exclamationmark.triangle.fill"),
                 systemColor(ClipboardSystemColor::red, dark ? ColorScheme::dark : ColorScheme::light)};
}

QString ClipboardItemBadges::unsavedExplanation(ClipboardHistoryWriter::Wait wait)
{
    // Any wait other than a locked keyring or a failed write gets the disk-full text.
    if (wait == ClipboardHistoryWriter::Wait::keyUnavailable)
        return ClipboardL10n::string(
            "Not saved yet: the keyring is locked or not running. It is saved as soon as the keyring is available.");
    if (wait == ClipboardHistoryWriter::Wait::writeFailed)
        return ClipboardL10n::string("Not saved yet: the last save failed. It is saved again shortly.");
    return ClipboardL10n::string("Not saved yet: the disk is full. It is saved as soon as there is room.");
}

QSize ClipboardItemBadges::sizeFor(const ClipboardRecord& item, bool compact, bool unsaved, const QFont& base)
{
    // The badges' colours do not change their sizes.
    QSize size = ClipboardTypeBadge::sizeFor(base, shownTitle(kindBadge(item, false, QColor()).title));
    const auto beside = [&](const Badge& badge) {
        const QSize added = ClipboardTypeBadge::sizeFor(base, shownTitle(badge.title));
        // Each badge added widens the row by one gap plus its own width; the height is that of the
        // tallest badge.
        size = QSize(size.width() + badgeSpacing + added.width(), std::max(size.height(), added.height()));
    };
    if (const auto pin = pinBadge(item, compact, false))
        beside(*pin);
    if (unsaved)
        beside(unsavedBadge(false));
    return size;
}

QRect ClipboardItemBadges::unsavedBadgeRect(const QRect& area, const ClipboardRecord& item, bool compact,
                                            const QFont& base, Qt::LayoutDirection direction)
{
    // The mark starts after the badges before it plus one gap, as in paint. Example: a kind badge
    // 40 wide and a pin badge 50 wide put the mark at 40 + 4 + 50 + 4 = 98 from the area's leading
    // edge.
    const int before = sizeFor(item, compact, false, base).width() + badgeSpacing;
    const QSize size = ClipboardTypeBadge::sizeFor(base, shownTitle(unsavedBadge(false).title));
    const QRect box(area.left() + before, area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
    // Mirrored inside the area for right to left, the same way paint places each box.
    return QStyle::visualRect(direction, area, box);
}

void ClipboardItemBadges::paint(QPainter& painter, const QRect& area, const ClipboardRecord& item, bool compact,
                                bool unsaved, bool dark, const QColor& accent, const QFont& base,
                                Qt::LayoutDirection direction, qreal pixelRatio, const QWidget* surface)
{
    std::vector<Badge> badges{kindBadge(item, dark, accent)};
    if (const auto pin = pinBadge(item, compact, dark))
        badges.push_back(*pin);
    if (unsaved) {
        // A warning must be read wherever it shows, a curated theme's red card included.
        Badge mark = unsavedBadge(dark);
        // Without a surface the mark keeps the system red unchanged.
        if (surface)
            mark.color = readableText(surface, mark.color);
        badges.push_back(mark);
    }
    int leading = 0;
    for (const Badge& badge : badges) {
        const QString title = shownTitle(badge.title);
        const QSize size = ClipboardTypeBadge::sizeFor(base, title);
        QRect box(area.left() + leading, area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
        // Each box is placed left to right first and then mirrored, so the kind badge is always at
        // the leading edge.
        box = QStyle::visualRect(direction, area, box);
        ClipboardTypeBadge::paint(painter, box, base, title, badge.symbol, badge.color, direction, pixelRatio);
        // The next badge begins one gap after this one's width.
        leading += size.width() + badgeSpacing;
    }
}

void ClipboardItemBadges::rebuild()
{
    // Scheme and accent are read from the widget's surroundings on each rebuild.
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(this);
    const bool dark = environment.colorScheme == ColorScheme::dark;
    const Badge kind = kindBadge(item_, dark, environment.accentColor);
    kind_->setContent(kind.title, kind.symbol, kind.color);
    const auto pin = pinBadge(item_, compact_, dark);
    // An unpinned item hides the pin badge; the widget shows only the kind and pin badges, and the
    // "Not saved" mark appears only through the static paint.
    pin_->setVisible(pin.has_value());
    if (pin)
        pin_->setContent(pin->title, pin->symbol, pin->color);
    // New titles change the badges' widths, and with a fixed size policy the layout learns the new
    // size only through this call.
    updateGeometry();
}

void ClipboardItemBadges::changeEvent(QEvent* event)
{
    // A new palette or parent means a new scheme or accent colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        rebuild();
    QWidget::changeEvent(event);
}

} // namespace kelmar

#include "moc_clipboard_item_badges.cpp"
