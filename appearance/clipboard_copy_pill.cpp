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

QString ClipboardCopyPill::text() const
{
    return copied_ ? localizedText(QStringLiteral("Copied ✓")) : localizedText(QStringLiteral("Copy"));
}

QColor ClipboardCopyPill::tone() const
{
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(this);
    return copied_ ? systemColor(ClipboardSystemColor::green, environment.colorScheme) : environment.accentColor;
}

QFont ClipboardCopyPill::textFont() const
{
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize ClipboardCopyPill::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // Room for the glow around the capsule.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * horizontalPadding + 2 * shadowBlur)),
                 static_cast<int>(std::ceil(metrics.height() + 2 * verticalPadding + 2 * shadowBlur)));
}

void ClipboardCopyPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tone();
    const QRectF capsule = QRectF(rect()).adjusted(shadowBlur, shadowBlur, -shadowBlur, -shadowBlur);
    const qreal radius = capsule.height() / 2;

    if (copied_) {
        // A soft green glow: widening capsules of falling opacity.
        const QColor green = systemColor(ClipboardSystemColor::green, ClipboardAppearanceEnvironment::valuesFor(this).colorScheme);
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

    painter.setFont(textFont());
    painter.setPen(color);
    painter.drawText(capsule, Qt::AlignCenter, text());
}

} // namespace kelmar
