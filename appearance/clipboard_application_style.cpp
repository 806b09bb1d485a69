#include "appearance/clipboard_application_style.h"

#include "appearance/clipboard_button_keys.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_state_colors.h"
#include "appearance/clipboard_popup_appearance.h"
#include "appearance/clipboard_themed_symbol.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace kelmar {
namespace {

// Passes the wheel on to the page while the field does not have the keyboard focus: an
// ignored wheel event goes to the widgets around it, up to the scroll area.
class WheelOnlyWithFocus final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return false;
        event->ignore();
        return true;
    }
};

QObject& wheelOnlyWithFocus()
{
    static auto* const filter = new WheelOnlyWithFocus;
    return *filter;
}

bool changesValueOnWheel(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// The ring in the accent of the surface the control lies on, plain over it: a control
// with a style sheet of its own has the application's colours in its palette, not its
// surface's.
void paintStyleFocusRing(QPainter& painter, const QStyleOption& option, const QWidget* widget, const QRectF& shape,
                         qreal radius)
{
    const QWidget* surface = widget ? widget->parentWidget() : nullptr;
    // A style sheet with a rule of its own for the focus (a prominent button's edge in its
    // title's colour) shows it: a ring over it would hide it.
    if (surface && widget->styleSheet().contains(QLatin1String(":focus")))
        return;
    if (surface && widget->style()->inherits("QStyleSheetStyle")) {
        paintClipboardFocusRing(painter, *surface, shape, radius);
        return;
    }
    const QPalette& colors = option.palette;
    paintClipboardFocusRing(painter, shape,
                            ClipboardContrast::readable(colors.color(QPalette::Active, QPalette::Highlight),
                                                        {colors.color(QPalette::Active, QPalette::Window)},
                                                        ClipboardContrast::forSymbols),
                            radius);
}

// Draws a disabled control faded as a whole.
template <typename Draw>
void drawFaded(QPainter* painter, Draw draw)
{
    painter->save();
    painter->setOpacity(painter->opacity() * disabledControlOpacity);
    draw();
    painter->restore();
}

} // namespace

void ClipboardApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                              const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        // Only once the keys moved the focus: a click leaves no ring behind. Around the
        // whole of a button (the style's own rectangle is inside its padding).
        if (option->state & State_KeyboardFocusChange) {
            const bool button = widget && widget->inherits("QPushButton");
            paintStyleFocusRing(*painter, *option, widget,
                                button ? QRectF(widget->rect()) : QRectF(option->rect).adjusted(-1, -1, 1, 1),
                                button ? 5 : 4);
        }
        return;
    }
    // A disabled field's frame and ground fade with its text: the platform style draws them
    // as for an enabled one.
    if (element == PE_PanelLineEdit && !(option->state & State_Enabled)) {
        drawFaded(painter, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ClipboardApplicationStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                            const QWidget* widget) const
{
    // So does a disabled button's face and edge, and a disabled drop-down's title.
    if ((element == CE_PushButtonBevel || element == CE_ComboBoxLabel) && !(option->state & State_Enabled)) {
        drawFaded(painter, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    // A text area (an editor, a read-only text) or a list shows that it has the keys around
    // its frame; a list with a current row shows it on the row instead.
    if (element == CE_ShapedFrame && (option->state & State_HasFocus) && qobject_cast<const QAbstractScrollArea*>(widget)) {
        const auto* list = qobject_cast<const QAbstractItemView*>(widget);
        if (!list || !list->currentIndex().isValid())
            paintStyleFocusRing(*painter, *option, widget, QRectF(option->rect), 4);
    }
    // A push button, flat ones (links) included: the platform style only tints the edge
    // of a raised one.
    if (element == CE_PushButton && (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
        paintStyleFocusRing(*painter, *option, widget, QRectF(option->rect), 5);
}

void ClipboardApplicationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                   QPainter* painter, const QWidget* widget) const
{
    // A disabled tool button or drop-down fades as a whole: the platform greys its icon,
    // which over a dark surface stands out more than the enabled one.
    if ((control == CC_ToolButton || control == CC_ComboBox) && !(option->state & State_Enabled)) {
        drawFaded(painter, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ToolButton && (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
        paintStyleFocusRing(*painter, *option, widget, QRectF(option->rect), 5);
}

void ClipboardApplicationStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (ClipboardPopupAppearance::isPopup(widget))
        ClipboardPopupAppearance::follow(widget);
    if (!changesValueOnWheel(widget))
        return;
    // Neither does the wheel give it the focus.
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(&wheelOnlyWithFocus());
}

void ClipboardApplicationStyle::unpolish(QWidget* widget)
{
    if (changesValueOnWheel(widget))
        widget->removeEventFilter(&wheelOnlyWithFocus());
    QProxyStyle::unpolish(widget);
}

void ClipboardApplicationStyle::polish(QApplication* application)
{
    QProxyStyle::polish(application);
    application->installEventFilter(&ClipboardButtonKeys::applicationFilter());
}

void ClipboardApplicationStyle::unpolish(QApplication* application)
{
    application->removeEventFilter(&ClipboardButtonKeys::applicationFilter());
    QProxyStyle::unpolish(application);
}

QIcon ClipboardApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                              const QWidget* widget) const
{
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    switch (standardIcon) {
    case SP_LineEditClearButton:
        return ClipboardThemedSymbol::clearButtonIcon(palette);
    case SP_ToolBarHorizontalExtensionButton:
        return ClipboardIcon::icon(QStringLiteral("chevron.right"), palette.color(QPalette::ButtonText));
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

} // namespace kelmar

#include "moc_clipboard_application_style.cpp"
