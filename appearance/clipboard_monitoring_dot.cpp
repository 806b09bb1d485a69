/*
 * Draws the monitoring status dot and times its pulse. breathAt turns the time since the pulse
 * began into a stepped ease-in-out level, and nextStepAfter finds when that level next changes.
 * step repaints when the level has changed and arms a single-shot timer for that moment, so the
 * widget repaints once per step rather than on every frame. updateBreathing starts the pulse,
 * resetting its clock, only for an active, visible dot with reduced motion off; otherwise it stops
 * the timer and fixes the breath at one end. paintEvent reads breath_ for the glow's reach and the
 * dot's opacity.
 */
#include "appearance/clipboard_monitoring_dot.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_system_colors.h"
#include "platform/localized_text.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmar {
namespace {

// Dot diameter; largestBlur is the farthest the glow reaches beyond the dot's edge.
constexpr qreal dotSize = 7;
constexpr qreal largestBlur = 5;

// The ease-in-out (sine) at a share of the way, and the share at which it reaches a value.
double easeInOut(double progress)
{
    return (1 - std::cos(std::numbers::pi * progress)) / 2;
}

double progressOf(double eased)
{
    // Inverse of easeInOut: an eased 0.25 gives acos(0.5) / π = 1/3 of the way. The clamp keeps
    // acos inside its domain for values just outside 0 to 1.
    return std::acos(std::clamp(1 - 2 * eased, -1.0, 1.0)) / std::numbers::pi;
}

} // namespace

qreal ClipboardMonitoringDot::breathAt(qint64 milliseconds)
{
    const qint64 cycle = 2 * pulseHalfCycleMilliseconds;
    // E.g. 2100 ms: 2100 % 2800 = 2100, phase 1.5, so it is halfway back; there = 0.5, eased 0.5,
    // 0.5 × 16 = 8, breath 0.5.
    const double phase = double(milliseconds % cycle) / pulseHalfCycleMilliseconds; // 0 ... 2
    const double there = phase < 1 ? phase : 2 - phase;
    // Rounding to sixteenths leaves 17 levels, 0 to 16.
    return std::round(easeInOut(there) * pulseSteps) / pulseSteps;
}

qint64 ClipboardMonitoringDot::nextStepAfter(qint64 milliseconds)
{
    const qint64 cycle = 2 * pulseHalfCycleMilliseconds;
    const qint64 cycleStart = milliseconds - milliseconds % cycle;
    const int level = static_cast<int>(std::lround(breathAt(milliseconds) * pulseSteps));
    // Each step begins where the curve crosses half-way to it: forth at the rise to the
    // next step, back at the fall to the one below; past the top the way back begins.
    qint64 next = 0;
    // Rising and below the top, the next step comes where the curve reaches level + 0.5
    // sixteenths. E.g. level 8: progressOf(8.5/16) ≈ 0.52, × 1400 → 728 ms. At the top, or while
    // falling, the fall is the rise mirrored in time. At level 0 on the way back, the wait runs to
    // the first rise of the next cycle.
    if (milliseconds - cycleStart < pulseHalfCycleMilliseconds && level < pulseSteps)
        next = cycleStart + static_cast<qint64>(std::ceil(progressOf((level + 0.5) / pulseSteps)
                                                          * pulseHalfCycleMilliseconds));
    else if (level > 0)
        next = cycleStart + cycle
               - static_cast<qint64>(std::floor(progressOf((level - 0.5) / pulseSteps) * pulseHalfCycleMilliseconds));
    else
        next = cycleStart + cycle
               + static_cast<qint64>(std::ceil(progressOf(0.5 / pulseSteps) * pulseHalfCycleMilliseconds));
    // At least 1 ms ahead, so a step that rounds to now or earlier cannot re-arm the timer with no
    // wait.
    return std::max(next, milliseconds + 1);
}

ClipboardMonitoringDot::ClipboardMonitoringDot(bool active, QWidget* parent) : QWidget(parent), active_(active)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(active ? localizedText(QStringLiteral("Monitoring active"))
                             : localizedText(QStringLiteral("Monitoring paused")));
    // Forth over 1.4 s and back over 1.4 s, for as long as it runs.
    pulse_ = new QTimer(this);
    pulse_->setSingleShot(true);
    // Single-shot, re-armed by each step with the wait to the next level; precise, so it fires
    // near that moment and not within a coarse timer's few percent of slack.
    pulse_->setTimerType(Qt::PreciseTimer);
    connect(pulse_, &QTimer::timeout, this, &ClipboardMonitoringDot::step);
}

void ClipboardMonitoringDot::step()
{
    const qint64 now = pulseClock_.elapsed();
    const qreal breath = breathAt(now);
    // Repaints only when the drawn level changes.
    if (breath != breath_) {
        breath_ = breath;
        update();
    }
    pulse_->start(static_cast<int>(nextStepAfter(now) - now));
}

QSize ClipboardMonitoringDot::sizeHint() const
{
    // 7 + 2 × 5 = 17 points square, room for the glow at its widest.
    const int side = static_cast<int>(dotSize + 2 * largestBlur);
    return QSize(side, side);
}

void ClipboardMonitoringDot::setActive(bool active)
{
    // The same state returns at once, so the accessible name is not set again and a running pulse
    // is not restarted.
    if (active == active_)
        return;
    active_ = active;
    setAccessibleName(active ? localizedText(QStringLiteral("Monitoring active"))
                             : localizedText(QStringLiteral("Monitoring paused")));
    updateBreathing();
}

bool ClipboardMonitoringDot::isPulsing() const
{
    return pulse_->isActive();
}

void ClipboardMonitoringDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateBreathing();
}

void ClipboardMonitoringDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The timer stops but breath_ keeps its level; showing the dot again restarts the clock, so
    // the pulse begins again from rest.
    pulse_->stop();
}

void ClipboardMonitoringDot::updateBreathing()
{
    breathing_ = active_;
    const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion;
    // A dot nobody sees does not pulse; showing it again picks the pulse up.
    if (active_ && !reduceMotion && isVisible()) {
        // A pulse that is already running keeps its clock, so a second call does not jump it back
        // to the start.
        if (!isPulsing()) {
            pulseClock_.start();
            step();
        }
    } else {
        pulse_->stop();
        // Without a pulse, an active dot is held at full breath (glow 5 points, opacity 0.5) and a
        // paused one at rest.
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
        // The glow's stop sits at the dot's edge: at breath 1 the radius is 3.5 + 5 = 8.5, the
        // stop at 3.5/8.5 ≈ 0.41, fading from 40 % alpha there to none at 8.5, the widget's half
        // side.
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
    // A paused dot gets the secondary label colour at full opacity, with no glow.
    painter.setBrush(active_ ? green : systemColor(ClipboardSystemColor::secondaryLabel, environment.colorScheme));
    painter.drawEllipse(centre, dotSize / 2, dotSize / 2);
}

} // namespace kelmar

#include "moc_clipboard_monitoring_dot.cpp"
