/*
 * Paints the search field's rounded frame and animates its border between a resting and a focused
 * opacity. watchField installs this frame as an event filter on the field. Focus events start the
 * animation, and each animated value is stored in focus_ and triggers a repaint. paintEvent reads
 * focus_ through borderOpacity().
 */
#include "history-views/clipboard_search_field_frame.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_state_colors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelmar {

ClipboardSearchFieldFrame::ClipboardSearchFieldFrame(QWidget* parent)
    : QFrame(parent), animation_(new ClipboardAnimation(this))
{
    // The frame starts at rest, at focus 0, with no animation from an unknown value.
    animation_->jumpTo(0.0);
    animation_->endWhenHidden(this);
    // Every animation step stores the new focus and repaints, which is how the border fades.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        focus_ = value.toDouble();
        update();
    });
}

void ClipboardSearchFieldFrame::watchField(QWidget* field)
{
    // The filter is removed from the previous field first, so only one field's focus drives the
    // border. Passing nullptr stops watching.
    if (field_)
        field_->removeEventFilter(this);
    field_ = field;
    if (field_)
        field_->installEventFilter(this);
}

double ClipboardSearchFieldFrame::borderOpacity() const
{
    // This is a linear blend. At focus 0.5 the opacity is 0.18 + 0.47 × 0.5 = 0.415.
    return restingBorderOpacity + (focusedBorderOpacity - restingBorderOpacity) * focus_;
}

bool ClipboardSearchFieldFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn)
            animateTo(1.0);
        else if (event->type() == QEvent::FocusOut)
            animateTo(0.0);
        else if (event->type() == QEvent::EnabledChange)
            update();
    }
    // The event is passed on rather than swallowed, so the field still receives its own focus and
    // enable events.
    return QFrame::eventFilter(watched, event);
}

void ClipboardSearchFieldFrame::animateTo(double focus)
{
    // Not with reduced motion either: it is the only sign of where typing goes.
    animation_->moveTo(focus, ClipboardMotionCurve::eased(QEasingCurve::OutCubic, focusMilliseconds), !isVisible());
}

void ClipboardSearchFieldFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame is the field's face: it fades with a disabled field.
    if (field_ && !field_->isEnabled())
        painter.setOpacity(disabledControlOpacity);
    // Inside the frame: half the line width in from its edge.
    constexpr double lineWidth = 0.75;
    // Insetting by half the 0.75 line width keeps the whole stroke inside the widget's rect rather
    // than half clipped.
    const QRectF shape = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    // The fill is mid-grey at alpha round(255 × 0.07) = 18, which is faint on both light and dark
    // backgrounds.
    painter.fillPath(path, QColor(127, 127, 127, qRound(255 * 0.07)));
    QColor border = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    border.setAlphaF(static_cast<float>(borderOpacity()));
    painter.setPen(QPen(border, lineWidth));
    painter.drawPath(path);
}

} // namespace kelmar

#include "moc_clipboard_search_field_frame.cpp"
