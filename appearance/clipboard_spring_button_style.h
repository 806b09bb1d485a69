#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QPainter;
class QRectF;
class QStyle;

namespace kelmar {

class ClipboardAnimation;

// Makes a button give under the finger: while pressed it is drawn at 98 % of its size
// about its centre, springing back when released. With reduced motion the button is
// never scaled. Buttons painted by the style are scaled by it; buttons that paint
// themselves apply applyScale() to their painter.
class ClipboardSpringButtonStyle final : public QObject {
    Q_OBJECT

public:
    // Gives the button the style (the style object lives as long as the button).
    static ClipboardSpringButtonStyle* attach(QAbstractButton* button);
    // The style attached to the button, if any.
    static ClipboardSpringButtonStyle* of(const QObject* button);

    // The scale a button settles at: 0.98 while pressed, unless motion is reduced.
    static qreal targetScale(bool pressed, bool reduceMotion);
    // The button's current drawing scale (1 without the style).
    static qreal scaleOf(const QObject* button);
    // Scales the painter about the rectangle's centre by the button's current scale.
    static void applyScale(QPainter& painter, const QObject* button, const QRectF& area);

    qreal scale() const { return scale_; }

private:
    explicit ClipboardSpringButtonStyle(QAbstractButton* button);
    void pressedChanged(bool pressed);

    QPointer<QAbstractButton> button_;
    ClipboardAnimation* spring_ = nullptr;
    QStyle* style_ = nullptr;
    qreal scale_ = 1;
    bool pressed_ = false;
};

} // namespace kelmar
