/*
 * Attaches to a button a child QObject that animates a drawing scale between 1 and 0.98 on press
 * and release, and a proxy style that reads that scale while painting. The constructor starts the
 * animation at 1, hooks pressed and released to pressedChanged, and on each animated value stores
 * the scale and repaints the button. The proxy style, and applyScale for buttons that paint
 * themselves, find the child through of() and wrap the drawing in a scale about the rectangle's
 * centre; with no child the scale is 1 and drawing is left as it is.
 */
#include "appearance/clipboard_spring_button_style.h"

#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_application_style.h"
#include "appearance/clipboard_appearance_environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace kelmar {
namespace {

constexpr qreal pressedScale = 0.98;

ClipboardMotionCurve pressSpring()
{
    return ClipboardMotionCurve::spring(0.25, 0.72);
}

// Translating to the centre, scaling, then translating back keeps the centre fixed: a
// 100-pixel-wide rectangle at 0.98 loses one pixel on each side.
void scaleAbout(QPainter& painter, const QPointF& centre, qreal scale)
{
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

// Draws the style's buttons at the attached button's current scale.
class SpringProxyStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const qreal scale = ClipboardSpringButtonStyle::scaleOf(widget);
        // Only push buttons are scaled here; every other element, and a button at rest, is drawn
        // by the base style as it is.
        if (element != CE_PushButton || scale == 1) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        painter->save();
        scaleAbout(*painter, QRectF(option->rect).center(), scale);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const qreal scale = ClipboardSpringButtonStyle::scaleOf(widget);
        // Tool buttons are drawn as complex controls, so they are scaled here rather than in
        // drawControl.
        if (control != CC_ToolButton || scale == 1) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->save();
        scaleAbout(*painter, QRectF(option->rect).center(), scale);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
    }
};

} // namespace

ClipboardSpringButtonStyle::ClipboardSpringButtonStyle(QAbstractButton* button) : QObject(button), button_(button)
{
    spring_ = new ClipboardAnimation(this);
    // Starting at 1 means a button that has never been pressed is drawn at full size.
    spring_->jumpTo(1.0);
    spring_->endWhenHidden(button);
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        // button_ is a QPointer, so the repaint is skipped once the button is gone.
        if (button_)
            button_->update();
    });
    // Over the application's own style (its focus ring, its faded disabled buttons), not
    // the platform's bare one that a new proxy style would take.
    style_ = new SpringProxyStyle(new ClipboardApplicationStyle);
    // Parenting the style to this object ties its lifetime to the attachment, which is itself a
    // child of the button.
    style_->setParent(this);
    button->setStyle(style_);
    connect(button, &QAbstractButton::pressed, this, [this] { pressedChanged(true); });
    connect(button, &QAbstractButton::released, this, [this] { pressedChanged(false); });
}

ClipboardSpringButtonStyle* ClipboardSpringButtonStyle::attach(QAbstractButton* button)
{
    if (!button)
        return nullptr;
    // Returns the existing attachment, so a button keeps one style and one animation however often
    // attach runs.
    if (auto* existing = of(button))
        return existing;
    return new ClipboardSpringButtonStyle(button);
}

ClipboardSpringButtonStyle* ClipboardSpringButtonStyle::of(const QObject* button)
{
    // Only direct children are searched, so a style attached to a child widget is not taken for
    // its parent's.
    return button ? button->findChild<ClipboardSpringButtonStyle*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

qreal ClipboardSpringButtonStyle::targetScale(bool pressed, bool reduceMotion)
{
    return pressed && !reduceMotion ? pressedScale : 1;
}

qreal ClipboardSpringButtonStyle::scaleOf(const QObject* button)
{
    const auto* style = of(button);
    return style ? style->scale() : 1;
}

void ClipboardSpringButtonStyle::applyScale(QPainter& painter, const QObject* button, const QRectF& area)
{
    const qreal scale = scaleOf(button);
    if (scale != 1)
        scaleAbout(painter, area.center(), scale);
}

void ClipboardSpringButtonStyle::pressedChanged(bool pressed)
{
    // A repeated signal with the same state is ignored, so the running animation is not restarted.
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    // Reduced motion is read at each change of state, so switching that setting takes effect from
    // the next press on.
    const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(button_).reduceMotion;
    spring_->moveTo(targetScale(pressed, reduceMotion), pressSpring(), reduceMotion);
}

} // namespace kelmar

#include "moc_clipboard_spring_button_style.cpp"
