#include "onboarding/onboarding_page_transition.h"

#include "appearance/clipboard_animation.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace kelmar {

OnboardingPageTransition::OnboardingPageTransition(QWidget* area) : QWidget(area), move_(new ClipboardAnimation(this))
{
    setObjectName(QStringLiteral("onboardingPageTransition"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    area->installEventFilter(this);
    connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    // Kept hidden for the next change, without its picture.
    connect(move_, &QAbstractAnimation::finished, this, &OnboardingPageTransition::end);
}

OnboardingPageTransition* OnboardingPageTransition::over(const QWidget* area)
{
    auto* transition =
        area ? area->findChild<OnboardingPageTransition*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return transition && !transition->isHidden() ? transition : nullptr;
}

OnboardingPageTransition* OnboardingPageTransition::begin(QWidget* area, const Parts& parts,
                                                          const ClipboardMotionCurve& curve, bool reduceMotion)
{
    if (!area || reduceMotion || !area->isVisible() || area->size().isEmpty())
        return nullptr;
    auto* transition = area->findChild<OnboardingPageTransition*>(QString(), Qt::FindDirectChildrenOnly);
    if (!transition)
        transition = new OnboardingPageTransition(area);
    // The picture is what shows now; a transition under way is left out of it and ends.
    transition->hide();
    // The page as drawn over the guide's background, without a background of its own
    // (the guide's shows through and does not move).
    const qreal ratio = area->devicePixelRatioF();
    QPixmap picture(area->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    area->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    transition->picture_ = std::move(picture);
    transition->parts_ = parts;
    transition->setGeometry(area->rect());
    transition->raise();
    transition->show();
    transition->move_->jumpTo(0.0);
    transition->move_->moveTo(1.0, curve, false);
    return transition;
}

bool OnboardingPageTransition::isMoving() const
{
    return move_->state() == QAbstractAnimation::Running;
}

void OnboardingPageTransition::end()
{
    move_->stop();
    hide();
    picture_ = QPixmap();
}

bool OnboardingPageTransition::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && (event->type() == QEvent::Hide || event->type() == QEvent::Resize)) {
        // A hidden area shows nothing; a resized one no longer matches the picture.
        end();
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingPageTransition::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    const double opacity = std::clamp(1 - progress_, 0.0, 1.0);
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    const qreal ratio = picture_.devicePixelRatio();
    const auto source = [ratio](const QRect& place) {
        return QRectF(place.x() * ratio, place.y() * ratio, place.width() * ratio, place.height() * ratio);
    };

    // The page but its parts that leave in their own way.
    QRegion rest(rect());
    rest -= parts_.hero;
    rest -= parts_.slidingRow;
    painter.save();
    painter.setClipRegion(rest);
    painter.drawPixmap(QPointF(0, 0), picture_);
    painter.restore();

    if (!parts_.hero.isEmpty()) {
        // The artwork shrinks toward 70 % about its centre.
        const double scale = 1 - (1 - heroEndScale) * progress_;
        const QPointF centre = QRectF(parts_.hero).center();
        painter.save();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.drawPixmap(QRectF(parts_.hero), picture_, source(parts_.hero));
        painter.restore();
    }
    if (!parts_.slidingRow.isEmpty()) {
        // The row moves its own width toward the leading edge.
        const double toLeading = layoutDirection() == Qt::RightToLeft ? 1 : -1;
        const QRectF place = QRectF(parts_.slidingRow).translated(toLeading * progress_ * parts_.slidingRow.width(), 0);
        painter.drawPixmap(place, picture_, source(parts_.slidingRow));
    }
}

} // namespace kelmar

#include "moc_onboarding_page_transition.cpp"
