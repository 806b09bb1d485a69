/*
 * Animates a button's icon as a turning three-quarter ring: a timer fires every 80 ms, moves the
 * start angle on by 30 degrees and paints the ring into a fresh icon at the button's icon size.
 * setBusy decides whether the ring shows. updateTurning decides whether it moves, and it is called
 * again on the button's Show and Hide events, which the event filter catches. The object is a
 * child of the button, so it is deleted with it.
 */
#include "appearance/clipboard_busy_icon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

namespace kelmar {
namespace {

// One full turn takes 12 frames of 80 ms each, a little under a second.
constexpr int busyFrameMilliseconds = 80;
constexpr int busyStepDegrees = 30;

} // namespace

ClipboardBusyIcon::ClipboardBusyIcon(QAbstractButton* button, QColor color)
    : QObject(button), button_(button), color_(std::move(color))
{
    timer_.setInterval(busyFrameMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &ClipboardBusyIcon::advance);
    button_->installEventFilter(this);
}

QPixmap ClipboardBusyIcon::frame(const QColor& color, int size, int angle, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke scales with the icon but never gets thinner than 1.5: at size 16 it is 2, at size
    // 8 it stays 1.5.
    const qreal width = qMax<qreal>(1.5, size / 8.0);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // The ring is inset by the whole pen width, so the stroke and its round caps stay inside the
    // pixmap.
    const QRectF ring = QRectF(0, 0, size, size).adjusted(width, width, -width, -width);
    // Qt counts angles counter-clockwise in sixteenths of a degree; the ring turns clockwise.
    painter.drawArc(ring, -angle * 16, 270 * 16);
    return pixmap;
}

void ClipboardBusyIcon::setBusy(bool busy, const QIcon& restingIcon)
{
    resting_ = restingIcon;
    busy_ = busy;
    // A busy button shows its first frame at once instead of waiting 80 ms for the timer; a button
    // that is no longer busy gets its resting icon back.
    if (!busy_)
        button_->setIcon(resting_);
    else
        advance();
    updateTurning();
}

void ClipboardBusyIcon::setColor(const QColor& color)
{
    color_ = color;
    if (busy_)
        advance();
}

void ClipboardBusyIcon::advance()
{
    angle_ = (angle_ + busyStepDegrees) % 360;
    // An icon size of 0 or less falls back to 16.
    const int size = button_->iconSize().height() > 0 ? button_->iconSize().height() : 16;
    button_->setIcon(QIcon(frame(color_, size, angle_, button_->devicePixelRatioF())));
}

void ClipboardBusyIcon::updateTurning()
{
    const bool turning = busy_ && button_->isVisible();
    if (turning && !timer_.isActive())
        timer_.start();
    else if (!turning)
        timer_.stop();
}

bool ClipboardBusyIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == button_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        updateTurning();
    return QObject::eventFilter(watched, event);
}

} // namespace kelmar

#include "moc_clipboard_busy_icon.cpp"
