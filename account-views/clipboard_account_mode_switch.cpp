/*
 * A two-part switch that paints a track and, behind each of two caller-owned buttons, a capsule
 * whose opacity follows position_. setCreating starts the animation toward 0 or 1, and each value
 * it emits is stored in position_ and repaints, so the capsules cross-fade. setHalves makes the
 * switch an event filter on both halves, so a change in their enabled state repaints it. setColors
 * supplies the three colours that paintEvent uses.
 */
#include "account-views/clipboard_account_mode_switch.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_state_colors.h"

#include <QEvent>

#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace kelmar {

ClipboardAccountModeSwitch::ClipboardAccountModeSwitch(QWidget* parent)
    : QWidget(parent), motion_(new ClipboardAnimation(this))
{
    // The switch starts on Sign In without motion.
    motion_->jumpTo(0.0);
    motion_->endWhenHidden(this);
    connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toDouble();
        update();
    });
}

ClipboardMotionCurve ClipboardAccountModeSwitch::spring()
{
    return ClipboardMotionCurve::spring(0.28, 0.78);
}

void ClipboardAccountModeSwitch::setHalves(QPushButton* signIn, QPushButton* create)
{
    signIn_ = signIn;
    create_ = create;
    for (QPushButton* half : {signIn, create})
        if (half)
            half->installEventFilter(this);
    update();
}

bool ClipboardAccountModeSwitch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && (watched == signIn_ || watched == create_))
        update();
    return QWidget::eventFilter(watched, event);
}

void ClipboardAccountModeSwitch::setColors(const Colors& colors)
{
    colors_ = colors;
    update();
}

void ClipboardAccountModeSwitch::setCreating(bool creating)
{
    // Setting the same choice again returns here, so a running fade is not restarted.
    if (creating == creating_)
        return;
    creating_ = creating;
    // With reduced motion, or while hidden, the move is passed as still and lands at once, so
    // position() is already final when the switch appears.
    const bool still = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion || !isVisible();
    motion_->moveTo(creating ? 1.0 : 0.0, spring(), still);
}

bool ClipboardAccountModeSwitch::isMoving() const
{
    return motion_->state() == QAbstractAnimation::Running;
}

void ClipboardAccountModeSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors_.track);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const auto paintHalf = [&](const QPushButton* half, double shown) {
        // Clamping keeps any value outside 0..1, such as a spring overshoot, from over-drawing the
        // capsule or giving it a negative opacity.
        shown = std::clamp(shown, 0.0, 1.0);
        if (!half || shown <= 0)
            return;
        // The capsule is the chosen half's face: it fades with a disabled half.
        if (!half->isEnabled())
            shown *= disabledControlOpacity;
        // The capsule uses the half's geometry in the switch's coordinates, so the halves must be
        // children laid out inside the switch.
        const QRectF capsule = QRectF(half->geometry()).adjusted(0.35, 0.35, -0.35, -0.35);
        const double radius = capsule.height() / 2;
        painter.setPen(QPen(withOpacity(colors_.edge, shown), 0.7));
        painter.setBrush(withOpacity(colors_.chosen, shown));
        painter.drawRoundedRect(capsule, radius, radius);
    };
    // The two halves share one position: at 0.3, Sign In's capsule is at 0.7 opacity and Create
    // Account's at 0.3.
    paintHalf(signIn_, 1 - position_);
    paintHalf(create_, position_);
}

} // namespace kelmar

#include "moc_clipboard_account_mode_switch.cpp"
