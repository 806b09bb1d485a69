#include "appearance/clipboard_monitoring_dot.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_system_colors.h"
#include "platform/localized_text.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>

namespace kelmar {
namespace {

constexpr qreal dotSize = 7;
constexpr qreal largestBlur = 5;

} // namespace

ClipboardMonitoringDot::ClipboardMonitoringDot(bool active, QWidget* parent) : QWidget(parent), active_(active)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(active ? localizedText(QStringLiteral("Monitoring active"))
                             : localizedText(QStringLiteral("Monitoring paused")));
    // Forth over 1.4 s and back over 1.4 s, for as long as it runs.
    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(2800);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double phase = value.toDouble();
        const double there = phase < 0.5 ? phase * 2 : 2 - phase * 2;
        breath_ = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(there);
        update();
    });
}

QSize ClipboardMonitoringDot::sizeHint() const
{
    const int side = static_cast<int>(dotSize + 2 * largestBlur);
    return QSize(side, side);
}

void ClipboardMonitoringDot::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    setAccessibleName(active ? localizedText(QStringLiteral("Monitoring active"))
                             : localizedText(QStringLiteral("Monitoring paused")));
    updateBreathing();
}

bool ClipboardMonitoringDot::isPulsing() const
{
    return pulse_->state() == QAbstractAnimation::Running;
}

void ClipboardMonitoringDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateBreathing();
}

void ClipboardMonitoringDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    pulse_->stop();
}

void ClipboardMonitoringDot::updateBreathing()
{
    breathing_ = active_;
    const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion;
    // A dot nobody sees does not pulse; showing it again picks the pulse up.
    if (active_ && !reduceMotion && isVisible()) {
        if (!isPulsing())
            pulse_->start();
    } else {
        pulse_->stop();
        breath_ = breathing_ ? 1 : 0;
    }
    update();
}

void ClipboardMonitoringDot::paintEvent(QPaintEvent*)
{
    const auto environment = ClipboardAppearanceEnvironment::valuesFor(this);
    const QColor green = systemColor(ClipboardSystemColor::green, environment.colorScheme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (active_)
        painter.setOpacity(1 - 0.5 * breath_);

    if (active_) {
        const qreal blur = 2 + 3 * breath_;
        QRadialGradient glow(centre, dotSize / 2 + blur);
        QColor inner = green;
        inner.setAlphaF(0.4f);
        QColor outer = green;
        outer.setAlphaF(0);
        glow.setColorAt(dotSize / 2 / (dotSize / 2 + blur), inner);
        glow.setColorAt(1, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, dotSize / 2 + blur, dotSize / 2 + blur);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(active_ ? green : systemColor(ClipboardSystemColor::secondaryLabel, environment.colorScheme));
    painter.drawEllipse(centre, dotSize / 2, dotSize / 2);
}

} // namespace kelmar

#include "moc_clipboard_monitoring_dot.cpp"
