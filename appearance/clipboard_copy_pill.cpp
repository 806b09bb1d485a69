#include "appearance/clipboard_copy_pill.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_system_colors.h"
#include "platform/localized_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kelmar {
namespace {

constexpr qreal horizontalPadding = 10;
constexpr qreal verticalPadding = 6;
constexpr qreal shadowBlur = 7;

} // namespace

ClipboardCopyPill::ClipboardCopyPill(bool copied, QWidget* parent) : QWidget(parent), copied_(copied)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void ClipboardCopyPill::setCopied(bool copied)
{
    if (copied == copied_)
        return;
    copied_ = copied;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString ClipboardCopyPill::textFor(bool copied)
{
    return copied ? localizedText(QStringLiteral("Copied ✓")) : localizedText(QStringLiteral("Copy"));
}

QString ClipboardCopyPill::text() const
{
    return textFor(copied_);
}

QColor ClipboardCopyPill::tone() const
{
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(this);
    return copied_ ? systemColor(ClipboardSystemColor::green, environment.colorScheme) : environment.accentColor;
}

QFont ClipboardCopyPill::textFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize ClipboardCopyPill::sizeFor(const QFont& base, bool copied)
{
    const QFontMetricsF metrics(textFont(base));
    // Room for the glow around the capsule.
    return QSize(
        static_cast<int>(std::ceil(metrics.horizontalAdvance(textFor(copied)) + 2 * horizontalPadding + 2 * shadowBlur)),
        static_cast<int>(std::ceil(metrics.height() + 2 * verticalPadding + 2 * shadowBlur)));
}

QSize ClipboardCopyPill::sizeHint() const
{
    return sizeFor(font(), copied_);
}

void ClipboardCopyPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(this);
    paint(painter, rect(), copied_, font(), environment.colorScheme, environment.accentColor);
}

void ClipboardCopyPill::paint(QPainter& painter, const QRectF& area, bool copied, const QFont& base,
                              ColorScheme scheme, const QColor& accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green = systemColor(ClipboardSystemColor::green, scheme);
    const QColor color = copied ? green : accent;
    const QRectF capsule = area.adjusted(shadowBlur, shadowBlur, -shadowBlur, -shadowBlur);
    const qreal radius = capsule.height() / 2;

    if (copied) {
        // A soft green glow: widening capsules of falling opacity.
        painter.setPen(Qt::NoPen);
        for (int step = 7; step >= 1; --step) {
            const qreal spread = step;
            painter.setBrush(withOpacity(green, 0.22 / 7.0 * (8 - step) / 4.0));
            painter.drawRoundedRect(capsule.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.12));
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(color, 0.3), 1));
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    painter.setFont(textFont(base));
    painter.setPen(color);
    painter.drawText(capsule, Qt::AlignCenter, textFor(copied));
    painter.restore();
}

} // namespace kelmar

#include "moc_clipboard_copy_pill.cpp"
