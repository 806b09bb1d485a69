/*
 * Paints a Help & Support link as one button: a rounded card, an icon tile, the title and, when
 * there is a destination, an outward arrow. Hovering drives a ClipboardAnimation whose values are
 * copied into hoverShown_, and paintEvent reads that value to strengthen the card's fill and
 * border. A click becomes openRequested only when a destination exists; without one, the button is
 * disabled and its text gets a "not set up" suffix. The layout is computed left to right and
 * mirrored by hand for right-to-left interfaces.
 */
#include "settings/clipboard_support_link.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_settings_style.h"

#include <QEnterEvent>
#include <QPainter>

namespace kelmar {
namespace {

// Side of the square icon tile; sizeHint adds 20, which gives a 48-pixel-high link.
constexpr int tileSize = 28;

} // namespace

ClipboardSupportLink::ClipboardSupportLink(const QString& title, std::optional<QUrl> destination,
                                           std::optional<QString> symbol, QColor color, QWidget* parent)
    : QAbstractButton(parent), destination_(std::move(destination)), symbol_(std::move(symbol)), color_(color)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(ClipboardSettingsStyle::font(this, 12, QFont::Medium));
    // Disabled when there is no destination, so clicks and hover never reach it.
    setEnabled(destination_.has_value());
    if (!destination_)
        setToolTip(ClipboardL10n::string("Not set up in this build."));
    // The check is repeated here because the destination is optional and is only dereferenced when
    // present.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (destination_)
            Q_EMIT openRequested(*destination_);
    });
    hover_ = new ClipboardAnimation(this);
    hover_->jumpTo(0.0);
    hover_->endWhenHidden(this);
    // Each animated value is stored and repainted, so paintEvent draws the in-between states.
    connect(hover_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverShown_ = value.toDouble();
        update();
    });
}

ClipboardMotionCurve ClipboardSupportLink::hoverCurve()
{
    return ClipboardMotionCurve::eased(QEasingCurve::OutQuad, 160);
}

bool ClipboardSupportLink::isMoving() const
{
    return hover_->state() == QAbstractAnimation::Running;
}

void ClipboardSupportLink::setHovering(bool hovering)
{
    // Repeated enter or leave events with the same state return early and do not restart the
    // motion.
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    // With reduced motion, or while the link is hidden, the move is made still, so the value jumps
    // to its end.
    const bool still = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion || !isVisible();
    hover_->moveTo(hovering ? 1.0 : 0.0, hoverCurve(), still);
    update();
}

QSize ClipboardSupportLink::sizeHint() const
{
    return {240, tileSize + 20};
}

void ClipboardSupportLink::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void ClipboardSupportLink::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

QPainterPath ClipboardSupportLink::whatsAppBubble(const QRectF& rect)
{
    // Scales the 24 × 24 design grid to the rectangle; for the 21 × 21 bubble, sx is 0.875, so the
    // grid point (12, 2.5) lands at left + 10.5, top + 2.1875.
    const double sx = rect.width() / 24;
    const double sy = rect.height() / 24;
    auto p = [&](double x, double y) { return QPointF(rect.left() + x * sx, rect.top() + y * sy); };
    QPainterPath path;
    path.moveTo(p(12, 2.5));
    path.cubicTo(p(6.75, 2.5), p(2.5, 6.75), p(2.5, 12));
    path.cubicTo(p(2.5, 13.8), p(2.98, 15.48), p(3.85, 16.9));
    path.lineTo(p(2.4, 21.6));
    path.lineTo(p(7.25, 20.2));
    path.cubicTo(p(8.65, 21.05), p(10.25, 21.5), p(12, 21.5));
    path.cubicTo(p(17.25, 21.5), p(21.5, 17.25), p(21.5, 12));
    path.cubicTo(p(21.5, 6.75), p(17.25, 2.5), p(12, 2.5));
    path.closeSubpath();
    return path;
}

void ClipboardSupportLink::paintWhatsAppMark(QPainter& painter, const QRectF& area)
{
    painter.save();
    QPainterPath tile;
    tile.addRoundedRect(area, 7, 7);
    painter.fillPath(tile, QColor(0x25, 0xD3, 0x66));
    // The bubble and the phone glyph are centred on the tile, whatever the tile's position.
    const QRectF bubble(area.center().x() - 10.5, area.center().y() - 10.5, 21, 21);
    QPen pen(Qt::white, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(whatsAppBubble(bubble));
    const QRectF phone(area.center().x() - 5.5, area.center().y() - 5.5, 11, 11);
    painter.drawPixmap(phone.toRect(),
                       ClipboardIcon::pixmap(QStringLiteral("phone.fill"), Qt::white, 11, painter.device()->devicePixelRatioF()));
    painter.restore();
}

void ClipboardSupportLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The enabled colours: a link that goes nowhere is faded once, here, not twice.
    if (!isEnabled())
        painter.setOpacity(disabledControlOpacity);
    const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, 10, 10);
    // The fill alpha runs from 0.025 at rest to 0.09 under the pointer, and the border from 0.10
    // to 0.30; halfway through the hover they are 0.0575 and 0.20.
    painter.fillPath(shape, withAlpha(accent, 0.025 + (0.09 - 0.025) * hoverShown_));
    painter.setPen(QPen(withAlpha(accent, 0.10 + (0.30 - 0.10) * hoverShown_), 0.5));
    painter.drawPath(shape);

    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const double top = (height() - tileSize) / 2.0;
    // The tile sits 10 px from the leading edge: x = 10 left to right, or width − 38 right to
    // left.
    const QRectF tile(rightToLeft ? width() - 10 - tileSize : 10, top, tileSize, tileSize);
    // A link with a symbol gets a tinted tile with a 16 px glyph; a link without one gets the chat
    // mark.
    if (symbol_) {
        QPainterPath tint;
        tint.addRoundedRect(tile, 7, 7);
        painter.fillPath(tint, withAlpha(color_, 0.13));
        const QRectF glyph(tile.center().x() - 8, tile.center().y() - 8, 16, 16);
        painter.drawPixmap(glyph.toRect(), ClipboardIcon::pixmap(*symbol_, color_, 16, devicePixelRatioF()));
    } else {
        paintWhatsAppMark(painter, tile);
    }

    // The arrow says the link opens elsewhere: only a link that goes somewhere has it, and
    // the title of one that does not takes its room.
    const QRectF arrow(rightToLeft ? 10 : width() - 10 - 12, height() / 2.0 - 6, 12, 12);
    if (destination_)
        painter.drawPixmap(arrow.toRect(), ClipboardIcon::pixmap(QStringLiteral("arrow.up.right"), withAlpha(text, 0.72),
                                                                 12, devicePixelRatioF()));
    // With an arrow, the title stops 8 px before it. At width 240, left to right, the arrow starts
    // at 218, so the title runs from 48 to 210.
    const double titleEnd = destination_ ? (rightToLeft ? arrow.right() + 8 : arrow.left() - 8)
                                         : (rightToLeft ? 10.0 : width() - 10.0);
    QRectF title(tile.right() + 10, 0, titleEnd - tile.right() - 10, height());
    // Right to left, the title runs from titleEnd up to 10 px before the tile.
    if (rightToLeft)
        title = QRectF(titleEnd, 0, tile.left() - 10 - titleEnd, height());
    painter.setPen(text);
    painter.setFont(font());
    const QString shown =
        isEnabled() ? this->text() : ClipboardL10n::format("%@ — not set up in this build", this->text());
    painter.setLayoutDirection(layoutDirection());
    const Qt::Alignment leading = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute keeps the chosen left or right from being mirrored again, and the text is
    // elided to one line that fits the computed width.
    painter.drawText(title, Qt::AlignVCenter | leading | Qt::AlignAbsolute | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(shown, Qt::ElideRight, int(title.width())));
}

} // namespace kelmar

#include "moc_clipboard_support_link.cpp"
