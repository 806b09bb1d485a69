#include "appearance/clipboard_application_style.h"

#include "appearance/clipboard_button_keys.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_popup_appearance.h"
#include "appearance/clipboard_themed_symbol.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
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

} // namespace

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
