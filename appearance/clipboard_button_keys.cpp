#include "appearance/clipboard_button_keys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>

namespace kelmar::ClipboardButtonKeys {
namespace {

bool isReturn(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
           && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isSpace(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier;
}

class ReturnPressesButtons final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        // Cheap before the cast: every event of the program passes here.
        if (!watched->isWidgetType())
            return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (!isReturn(key) && !(type == QEvent::ShortcutOverride && isSpace(key)))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !pressesOnReturn(button))
            return false;
        if (type == QEvent::ShortcutOverride) {
            // The key goes to the button, not to a shortcut of the window.
            event->accept();
            return true;
        }
        // One press for one stroke, however long the key is held.
        if (!key.isAutoRepeat()) {
            QPointer<QAbstractButton> pressed(button);
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(button, &down);
            if (pressed) {
                QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QCoreApplication::sendEvent(pressed, &up);
            }
        }
        event->accept();
        return true;
    }
};

} // namespace

QObject& applicationFilter()
{
    static auto* const filter = new ReturnPressesButtons;
    return *filter;
}

bool pressesOnReturn(const QWidget* widget)
{
    // In a dialog too: Return presses the button the focus ring is on, the destructive
    // choice of a question included. Left to the dialog, Return would press its default
    // button (Cancel) while the ring shows another.
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && button->isEnabled() && !qobject_cast<const QCheckBox*>(button)
           && !qobject_cast<const QRadioButton*>(button);
}

} // namespace kelmar::ClipboardButtonKeys
