/*
 * Draws a small capsule badge holding a coloured symbol and an optional localized word. It can be
 * shown as a widget or painted straight into a list row through the static paint function. Sizing
 * and drawing share the same constants and title font, so sizeFor matches what drawBadge lays out.
 * paint goes through a paint cache keyed by text, symbol, colour, font and direction, and calls
 * drawBadge only when the cache needs the picture drawn. The widget reads its title and width
 * again on content, locale or language changes.
 */
#include "appearance/clipboard_type_badge.h"

#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_paint_cache.h"
#include "platform/localized_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kelmar {
namespace {

// Layout in pixels: a 9 px symbol, 3 px between symbol and word, and 5 px of padding across and 3
// px down inside the capsule.
constexpr qreal symbolSize = 9;
constexpr qreal spacing = 3;
constexpr qreal horizontalPadding = 5;
constexpr qreal verticalPadding = 3;

} // namespace

ClipboardTypeBadge::ClipboardTypeBadge(const QString& title, const QString& symbol, const QColor& color, QWidget* parent)
    : QWidget(parent), title_(title), symbol_(symbol), color_(color)
{
    // With a fixed policy, the layout gives the badge exactly its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(shownTitle());
}

void ClipboardTypeBadge::setContent(const QString& title, const QString& symbol, const QColor& color)
{
    title_ = title;
    symbol_ = symbol;
    color_ = color;
    setAccessibleName(shownTitle());
    // Tells the layout the size hint may have changed with the new title.
    updateGeometry();
    update();
}

void ClipboardTypeBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new interface language: the word is read again, and the badge takes its width
    // (the layout around it keeps the old width until told).
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) {
        setAccessibleName(shownTitle());
        updateGeometry();
        update();
    }
}

QString ClipboardTypeBadge::shownTitle() const
{
    // An empty title skips the lookup and leaves a badge with only the symbol.
    return title_.isEmpty() ? QString() : localizedText(title_);
}

QFont ClipboardTypeBadge::titleFont(const QFont& base)
{
    QFont font = base;
    // A pixel size keeps the word at the same height whatever the base font's point size.
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize ClipboardTypeBadge::sizeFor(const QFont& base, const QString& text)
{
    const QFontMetricsF metrics(titleFont(base));
    qreal width = symbolSize;
    if (!text.isEmpty())
        width += spacing + metrics.horizontalAdvance(text);
    // Example: with a word 30 px wide and a line height of 12 px, the width is 9 + 3 + 30 + 10 =
    // 52 and the height is 12 + 6 = 18.
    const qreal height = std::max(symbolSize, metrics.height());
    return QSize(static_cast<int>(std::ceil(width + 2 * horizontalPadding)),
                 static_cast<int>(std::ceil(height + 2 * verticalPadding)));
}

QSize ClipboardTypeBadge::sizeHint() const
{
    return sizeFor(font(), shownTitle());
}

void ClipboardTypeBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), font(), shownTitle(), symbol_, color_, layoutDirection(), devicePixelRatioF());
}

void ClipboardTypeBadge::paint(QPainter& painter, const QRectF& area, const QFont& base, const QString& text,
                               const QString& symbolName, const QColor& color, Qt::LayoutDirection direction,
                               qreal pixelRatio)
{
    // Every row of a list shows one or two, painted again at every frame of a scroll.
    paintClipboardCached(painter, area,
                         QStringLiteral("kelmar-badge:%1:%2:%3:%4:%5")
                             .arg(text, symbolName, QString::number(color.rgba(), 16), base.key())
                             .arg(int(direction)),
                         [&](QPainter& onto, const QRectF& place) {
                             drawBadge(onto, place, base, text, symbolName, color, direction, pixelRatio);
                         });
}

void ClipboardTypeBadge::drawBadge(QPainter& painter, const QRectF& area, const QFont& base, const QString& text,
                                   const QString& symbolName, const QColor& color, Qt::LayoutDirection direction,
                                   qreal pixelRatio)
{
    // Saving and restoring the painter leaves the caller's pen, brush, font and hints as they
    // were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The quarter-pixel inset keeps the half-pixel outline drawn on this rect inside the area.
    const QRectF capsule = area.adjusted(0.25, 0.25, -0.25, -0.25);
    // A radius of half the height makes the ends fully round.
    const qreal radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    // The fill is 12% and the outline 22% of the badge colour, under a symbol and word drawn at
    // full colour.
    painter.setBrush(withOpacity(color, 0.12));
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setPen(QPen(withOpacity(color, 0.22), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(capsule, radius, radius);

    const bool rightToLeft = direction == Qt::RightToLeft;
    const QFont font = titleFont(base);
    const QFontMetricsF metrics(font);
    const qreal textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    const qreal contentWidth = symbolSize + (text.isEmpty() ? 0 : spacing + textWidth);
    // The content is centred in the area, so a badge given more room than its size hint keeps
    // symbol and word together in the middle.
    const qreal left = area.left() + (area.width() - contentWidth) / 2;
    // Right to left puts the symbol on the right and the word to its left. Example: content 42
    // wide starting at x 5 puts the symbol at 38 and the word at 5.
    const qreal symbolX = rightToLeft ? left + contentWidth - symbolSize : left;
    const QPixmap symbol = ClipboardIcon::pixmap(symbolName, color, static_cast<int>(symbolSize), pixelRatio);
    painter.drawPixmap(QPointF(symbolX, area.top() + (area.height() - symbolSize) / 2), symbol);
    if (!text.isEmpty()) {
        painter.setFont(font);
        painter.setPen(color);
        const qreal textX = rightToLeft ? left : left + symbolSize + spacing;
        // One pixel of slack beyond the measured advance, so rounding does not cut off the last
        // glyph.
        painter.drawText(QRectF(textX, area.top(), textWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text);
    }
    painter.restore();
}

} // namespace kelmar

#include "moc_clipboard_type_badge.cpp"
