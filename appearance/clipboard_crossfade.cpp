#include "appearance/clipboard_crossfade.h"

#include "appearance/clipboard_animation.h"

#include <QEvent>
#include <QPainter>

namespace kelmar {

ClipboardCrossfade::ClipboardCrossfade(QWidget* target) : QWidget(target), fade_(new ClipboardAnimation(this))
{
    setObjectName(QStringLiteral("crossfade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    // Kept hidden for the next change, without its picture.
    connect(fade_, &QAbstractAnimation::finished, this, &ClipboardCrossfade::end);
}

void ClipboardCrossfade::end()
{
    fade_->stop();
    hide();
    picture_ = QPixmap();
}

ClipboardCrossfade* ClipboardCrossfade::over(const QWidget* target)
{
    auto* fade = target ? target->findChild<ClipboardCrossfade*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return fade && !fade->isHidden() ? fade : nullptr;
}

ClipboardCrossfade* ClipboardCrossfade::begin(QWidget* target, const ClipboardMotionCurve& curve, bool reduceMotion)
{
    if (!target || reduceMotion || !target->isVisible() || target->size().isEmpty())
        return nullptr;
    // The picture is what shows now, a fade under way included: what the widget and its
    // children draw, without a background of its own that it does not paint (a widget that
    // lets its parent's backdrop show through fades over that backdrop, not over a flat fill).
    const qreal ratio = target->devicePixelRatioF();
    QPixmap picture(target->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    target->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    auto* fade = target->findChild<ClipboardCrossfade*>(QString(), Qt::FindDirectChildrenOnly);
    if (!fade)
        fade = new ClipboardCrossfade(target);
    fade->picture_ = std::move(picture);
    fade->setGeometry(target->rect());
    fade->raise();
    fade->show();
    fade->fade_->jumpTo(1.0);
    fade->fade_->moveTo(0.0, curve, false);
    return fade;
}

bool ClipboardCrossfade::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && (event->type() == QEvent::Hide || event->type() == QEvent::Resize)) {
        // A hidden widget shows nothing to fade; a resized one no longer matches its picture.
        end();
    }
    return QWidget::eventFilter(watched, event);
}

void ClipboardCrossfade::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.drawPixmap(rect(), picture_);
}

} // namespace kelmar

#include "moc_clipboard_crossfade.cpp"
