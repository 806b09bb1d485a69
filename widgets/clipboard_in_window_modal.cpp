#include "widgets/clipboard_in_window_modal.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_presence_effect.h"
#include "appearance/clipboard_soft_shadow.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelmar {

ClipboardInWindowModal::ClipboardInWindowModal(std::function<void()> onDismiss, QWidget* content, QWidget* host)
    : QWidget(host), onDismiss_(std::move(onDismiss)), content_(content)
{
    setObjectName(QStringLiteral("clipboard-in-window-modal"));
    if (host)
        focusBefore_ = host->window()->focusWidget();
    setAttribute(Qt::WA_NoMousePropagation);
    if (content_) {
        if (content_->testAttribute(Qt::WA_Resized))
            chosenSize_ = content_->size();
        content_->setParent(this);
        content_->installEventFilter(this);
    }
    motion_ = new ClipboardAnimation(this);
    motion_->jumpTo(1.0);
    motion_->endWhenHidden(this);
    connect(motion_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { presenceChanged(value.toDouble()); });
    connect(motion_, &QAbstractAnimation::finished, this, [this] { presenceChanged(presence_); });
    if (host) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    placeCard();
    raise();
    show();
    takeFocus();
}

ClipboardInWindowModal::~ClipboardInWindowModal()
{
    // Before the card's controls go: the focus would move on to any control of the window.
    returnFocus();
}

void ClipboardInWindowModal::takeFocus()
{
    if (!content_)
        return;
    // The content may have chosen where the keys go as it was shown.
    if (QWidget* focus = window()->focusWidget(); focus && isAncestorOf(focus))
        return;
    QWidget* first = nullptr;
    for (QWidget* widget = content_; !first;) {
        if (takesTabFocus(widget))
            first = widget;
        widget = widget->nextInFocusChain();
        if (widget == content_)
            break;
    }
    // A card without controls takes the keys itself (its Escape).
    (first ? first : content_.data())->setFocus(Qt::PopupFocusReason);
}

void ClipboardInWindowModal::returnFocus()
{
    QWidget* focus = window()->focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    if (focusBefore_ && focusBefore_->window() == window() && !isAncestorOf(focusBefore_)
        && focusBefore_->isVisible() && focusBefore_->isEnabled()) {
        focusBefore_->setFocus(Qt::PopupFocusReason);
        return;
    }
    // Nowhere to go back to: the keys go to the window rather than to a hidden control.
    focus->clearFocus();
}

bool ClipboardInWindowModal::takesTabFocus(const QWidget* widget) const
{
    return widget && (widget == content_ || content_->isAncestorOf(widget)) && (widget->focusPolicy() & Qt::TabFocus)
           && widget->isEnabled() && widget->isVisibleTo(this);
}

bool ClipboardInWindowModal::focusNextPrevChild(bool next)
{
    // What lies behind the backdrop is out of the keyboard's reach: Tab goes round the card.
    QWidget* focus = window()->focusWidget();
    if (!content_ || !focus || !isAncestorOf(focus))
        return QWidget::focusNextPrevChild(next);
    // Asked as the modal hides with the focus inside: the focus leaves the card.
    if (!isVisible()) {
        returnFocus();
        return true;
    }
    for (QWidget* widget = next ? focus->nextInFocusChain() : focus->previousInFocusChain(); widget != focus;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (takesTabFocus(widget)) {
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

QRect ClipboardInWindowModal::cardRect() const
{
    return content_ ? content_->geometry() : QRect();
}

bool ClipboardInWindowModal::isOnCard(const QPointF& point) const
{
    if (!content_)
        return false;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(cardRect()), cornerRadius, cornerRadius);
    return shape.contains(point);
}

bool ClipboardInWindowModal::isMoving() const
{
    return motion_->state() == QAbstractAnimation::Running;
}

void ClipboardInWindowModal::enter()
{
    motion_->jumpTo(0.0);
    moveTo(1.0, {});
}

void ClipboardInWindowModal::leave(std::function<void()> gone)
{
    returnFocus();
    moveTo(0.0, std::move(gone));
}

void ClipboardInWindowModal::moveTo(double presence, std::function<void()> done)
{
    const bool still = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion || !isVisible();
    // The card is painted through the look while it moves; its own effect, if it has one,
    // is left alone (it then only fades with the backdrop).
    if (!still && content_ && !cardLook_ && !content_->graphicsEffect()) {
        cardLook_ = new ClipboardPresenceEffect({0, absentScale, {}}, content_);
        cardLook_->setPresence(presence_);
        content_->setGraphicsEffect(cardLook_);
    }
    afterMove_ = std::move(done);
    motion_->moveTo(presence, ClipboardMotionCurve::eased(QEasingCurve::OutQuad, motionMilliseconds), still);
    // Already there: nothing ran, and nothing will report the end.
    if (motion_->state() != QAbstractAnimation::Running)
        presenceChanged(presence_);
}

void ClipboardInWindowModal::presenceChanged(double presence)
{
    presence_ = presence;
    if (cardLook_)
        cardLook_->setPresence(presence);
    update();
    if (motion_->state() == QAbstractAnimation::Running || presence != motion_->endValue().toDouble())
        return;
    // At rest. Fully there, the card paints directly again.
    if (presence >= 1 && cardLook_ && content_)
        content_->setGraphicsEffect(nullptr);
    if (auto done = std::exchange(afterMove_, {}))
        done();
}

bool ClipboardInWindowModal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == content_ && event->type() == QEvent::LayoutRequest)
        placeCard();
    return QWidget::eventFilter(watched, event);
}

void ClipboardInWindowModal::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double shown = std::clamp(presence_, 0.0, 1.0);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * backdropOpacity * shown)));
    if (!content_ || shown <= 0)
        return;
    // The card's shadow, grown and faded with the card.
    const QRectF card(cardRect());
    if (cardLook_)
        painter.setTransform(cardLook_->transformAt(presence_, card));
    painter.setRenderHint(QPainter::Antialiasing);
    paintClipboardSoftShadow(painter, card, cornerRadius, QColor(0, 0, 0, qRound(255 * shadowOpacity * shown)),
                             shadowBlur, QPointF(0, shadowDrop));
}

void ClipboardInWindowModal::mousePressEvent(QMouseEvent* event)
{
    // Presses on the card's blank areas reach here too; they are taken and do nothing.
    pressOnBackdrop_ = event->button() == Qt::LeftButton && !isOnCard(event->position());
    event->accept();
}

void ClipboardInWindowModal::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool dismiss = pressOnBackdrop_ && event->button() == Qt::LeftButton && !isOnCard(event->position());
    pressOnBackdrop_ = false;
    if (dismiss && onDismiss_)
        onDismiss_();
}

void ClipboardInWindowModal::hideEvent(QHideEvent* event)
{
    returnFocus();
    QWidget::hideEvent(event);
}

void ClipboardInWindowModal::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void ClipboardInWindowModal::placeCard()
{
    if (!content_)
        return;
    // The content's own size, never larger than the host.
    const QSize wanted = chosenSize_.isValid() ? chosenSize_
                                               : content_->sizeHint()
                                                     .expandedTo(content_->minimumSize())
                                                     .boundedTo(content_->maximumSize());
    const QSize size = wanted.boundedTo(this->size());
    content_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

} // namespace kelmar

#include "moc_clipboard_in_window_modal.cpp"
