/*
 * Helpers for control checks: they sort widgets by how they take focus and by type, and measure
 * screenshots pixel by pixel through the RGB distance between colours. inkKept builds on inkOver
 * and dominantColor, plainlyChangedPixels counts pixels that moved by at least a fixed distance,
 * and sideBySide joins two shots into one picture for a failure report.
 */
#include "support/control_checks.h"

#include "support/dominant_color.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kelmar::testing {

bool takesTabFocus(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget))
        return false;
    // Both bits of Qt::TabFocus must be set, so StrongFocus and WheelFocus qualify but ClickFocus
    // alone does not; a widget with a focus proxy hands its focus on and is not counted.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

bool isFocusableControl(const QWidget* widget)
{
    if (!takesTabFocus(widget))
        return false;
    // findChildren searches every level below the widget, so any descendant in the same window
    // that takes Tab turns this widget into a container; children in a popup window fail the
    // window() test and are ignored.
    const QList<QWidget*> inside = widget->findChildren<QWidget*>();
    return std::none_of(inside.begin(), inside.end(), [widget](const QWidget* child) {
        return child->window() == widget->window() && takesTabFocus(child);
    });
}

bool isUsableControl(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget))
        return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
           || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || qobject_cast<const QAbstractSlider*>(widget);
}

double colourDistance(QRgb a, QRgb b)
{
    const auto d = [](int x, int y) { return static_cast<double>(x - y); };
    // Euclidean distance: black to white gives sqrt(3 × 255²) ≈ 441.7.
    return std::sqrt(d(qRed(a), qRed(b)) * d(qRed(a), qRed(b)) + d(qGreen(a), qGreen(b)) * d(qGreen(a), qGreen(b))
                     + d(qBlue(a), qBlue(b)) * d(qBlue(a), qBlue(b)));
}

double inkOver(const QImage& shot, const QImage& ground)
{
    // Pictures of different sizes give 0, as if nothing were drawn.
    if (shot.size() != ground.size())
        return 0;
    double sum = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            sum += colourDistance(shot.pixel(x, y), ground.pixel(x, y));
    return sum;
}

double inkOver(const QImage& shot, QRgb ground)
{
    double sum = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            sum += colourDistance(shot.pixel(x, y), ground);
    return sum;
}

double inkKept(const QImage& enabled, const QImage& disabled)
{
    const double usable = inkOver(enabled, dominantColor(enabled, enabled.rect()).rgb());
    // Each picture is measured against its own most common colour. For example, ink of 1000
    // enabled and 400 disabled gives 0.4. When the enabled picture shows no ink, 1 is returned
    // instead of dividing by zero.
    return usable > 0 ? inkOver(disabled, dominantColor(disabled, disabled.rect()).rgb()) / usable : 1.0;
}

int plainlyChangedPixels(const QImage& a, const QImage& b)
{
    // Pictures of different sizes count every pixel of a as changed.
    if (a.size() != b.size())
        return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (colourDistance(a.pixel(x, y), b.pixel(x, y)) >= 48)
                ++changed;
    return changed;
}

QImage sideBySide(const QImage& a, const QImage& b)
{
    // A 4-pixel gap separates the two pictures; where one is shorter, magenta shows below it.
    QImage both(a.width() + b.width() + 4, std::max(a.height(), b.height()), QImage::Format_RGB32);
    both.fill(Qt::magenta);
    QPainter painter(&both);
    painter.drawImage(0, 0, a);
    painter.drawImage(a.width() + 4, 0, b);
    return both;
}

} // namespace kelmar::testing
