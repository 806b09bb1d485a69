#include "widgets/clipboard_in_window_modal.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelmar {

ClipboardInWindowModal::ClipboardInWindowModal(std::function<void()> onDismiss, QWidget* content, QWidget* host)
    : QWidget(host), onDismiss_(std::move(onDismiss)), content_(content)
{
    setObjectName(QStringLiteral("clipboard-in-window-modal"));
    setAttribute(Qt::WA_NoMousePropagation);
    if (content_) {
        if (content_->testAttribute(Qt::WA_Resized))
            chosenSize_ = content_->size();
        content_->setParent(this);
        auto* shadow = new QGraphicsDropShadowEffect(content_);
        shadow->setColor(QColor(0, 0, 0, qRound(255 * 0.30)));
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 12);
        content_->setGraphicsEffect(shadow);
        content_->installEventFilter(this);
    }
    if (host) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    placeCard();
    raise();
    show();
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
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * backdropOpacity)));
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
