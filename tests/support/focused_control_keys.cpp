/*
 * Checks that keys pressed on a screen's focusable controls stay with the focused control.
 * checkKeysGoToTheFocusedControl collects the window's visible, enabled, tab-focusable child
 * widgets before any press, then runs checkButton on push buttons and checkInsideList on widgets
 * nested in an item view. During each press a KeyTrail records which widgets were offered the key,
 * and an OpenedWindowCloser dismisses any menu or dialog the key opened. The screen's reset
 * callback runs after every key, so each key starts from the same screen. Controls are held in
 * QPointer because a press may delete them.
 */
#include "support/focused_control_keys.h"
#include "support/qstring_printer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelmar::testing {
namespace {

// Check boxes and radio buttons toggle rather than press, so they are left out of the
// Return/Enter/Space checks and out of the menu exception in checkInsideList.
bool isPushable(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) && !qobject_cast<const QCheckBox*>(widget)
           && !qobject_cast<const QRadioButton*>(widget);
}

// Builds a label for failure messages from the class name, the object name when set, and the
// accessible name or else a button's text in quotes, e.g. QPushButton saveButton "Save".
QString nameOf(const QObject* object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        name += QLatin1Char(' ') + object->objectName();
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && !widget->accessibleName().isEmpty())
        name += QStringLiteral(" \"") + widget->accessibleName() + QLatin1Char('"');
    else if (const auto* button = qobject_cast<const QAbstractButton*>(object); button && !button->text().isEmpty())
        name += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    return name;
}

// The list a widget sits in, when it is a widget of one of its rows.
QAbstractItemView* listAround(const QWidget* widget)
{
    // Starts at the parent, so the widget itself never counts; the nearest item view above it
    // wins.
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* list = qobject_cast<QAbstractItemView*>(parent))
            return list;
    return nullptr;
}

bool stillThere(const QPointer<QWidget>& control)
{
    // An earlier press or reset may have deleted, hidden or disabled the control, and then it is
    // no longer checked.
    return control && control->isVisible() && control->isEnabled();
}

void bringForward(QWidget& window)
{
    // Already active: no raise, and no wait.
    if (QApplication::activeWindow() == &window)
        return;
    window.raise();
    window.activateWindow();
    // Focus only lands in the active window, so this waits up to 5 seconds for activation and
    // records a failure if it never comes.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }, 5000));
}

bool focus(const KeyScreen& screen, QWidget* control)
{
    bringForward(*screen.window);
    control->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), control) << nameOf(control).toStdString();
    // Returns the outcome so that callers stop checking a control that cannot take focus, instead
    // of sending keys to whatever else holds it.
    return QApplication::focusWidget() == control;
}

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void checkButton(const KeyScreen& screen, const QPointer<QWidget>& control, int& pressedButtons)
{
    const Key keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                        {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
                        {"Space", Qt::Key_Space, Qt::NoModifier}};
    bool everPressed = false;
    for (const Key& key : keys) {
        if (!stillThere(control))
            break;
        SCOPED_TRACE(nameOf(control).toStdString() + ", " + key.name);
        if (!focus(screen, control))
            break;
        // Valid because only controls that pass isPushable reach checkButton.
        auto* button = static_cast<QAbstractButton*>(control.data());
        QSignalSpy pressed(button, &QAbstractButton::pressed);
        KeyTrail trail;
        {
            // Only the screen's own window is kept; the closer's destructor closes anything still
            // open when the scope ends.
            OpenedWindowCloser closer({screen.window});
            QTest::keyClick(button, key.key, key.modifiers);
        }
        EXPECT_EQ(pressed.count(), 1) << "the button was not pressed";
        // The button is excluded from the trail, so any name here is a parent or another widget
        // that was also offered the key.
        EXPECT_EQ(trail.othersOffered(button, key.key), QStringList()) << "the key went on past the button";
        // A button counts once toward the total, however many of its three keys pressed it.
        everPressed = everPressed || pressed.count() > 0;
        if (screen.reset)
            screen.reset();
    }
    pressedButtons += everPressed;
}

void checkInsideList(const KeyScreen& screen, const QPointer<QWidget>& control, QAbstractItemView* list)
{
    // Not Ctrl+P: the window's own shortcut pins the chosen item wherever the focus is.
    const Key keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},    {"Space", Qt::Key_Space, Qt::NoModifier},
                        {"Delete", Qt::Key_Delete, Qt::NoModifier},    {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                        {"Home", Qt::Key_Home, Qt::NoModifier},        {"End", Qt::Key_End, Qt::NoModifier},
                        {"Page Down", Qt::Key_PageDown, Qt::NoModifier}, {"Up", Qt::Key_Up, Qt::NoModifier},
                        {"Down", Qt::Key_Down, Qt::NoModifier}};
    // A sentinel put on the clipboard before each key: if the clipboard text differs afterwards,
    // the key copied something.
    const QString copiedLast = QStringLiteral("what the user copied last");
    for (const Key& key : keys) {
        if (!stillThere(control))
            return;
        SCOPED_TRACE(nameOf(control).toStdString() + " inside " + nameOf(list).toStdString() + ", " + key.name);
        if (!focus(screen, control))
            return;
        // The last row current, so that a move to the first (or a page on) shows.
        list->setCurrentIndex(list->model()->index(list->model()->rowCount() - 1, 0));
        // Focus is set again right before the key, after the list was touched, so that the key
        // goes to the control.
        control->setFocus(Qt::TabFocusReason);
        // A persistent index still refers to the same row if the key changed the model's rows.
        const QPersistentModelIndex current = list->currentIndex();
        // Without a state callback both sides of the comparison are empty lists, so only the
        // clipboard and the current row are checked.
        const QStringList before = screen.state ? screen.state() : QStringList();
        QApplication::clipboard()->setText(copiedLast);
        int menus = 0;
        {
            OpenedWindowCloser closer({screen.window});
            QTest::keyClick(control, key.key, key.modifiers);
            if (key.key == Qt::Key_F10) {
                // The menu key of a keyboard arrives as a context-menu request.
                QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
                QCoreApplication::sendEvent(control, &request);
            }
            // Runs once more before the count is read, so that a menu opened by the context-menu
            // request is counted even if the timer has not fired yet.
            closer.closeAll();
            menus = closer.menus();
        }
        EXPECT_EQ(screen.state ? screen.state() : QStringList(), before) << "the list acted on its row";
        EXPECT_EQ(QApplication::clipboard()->text(), copiedLast) << "something was copied";
        EXPECT_EQ(QPersistentModelIndex(list->currentIndex()), current) << "the list's current row moved";
        // Return or Space presses a pushable control, and the press may rightly open a menu; only
        // the other keys must open none.
        const bool pressesTheControl = isPushable(control) && (key.key == Qt::Key_Return || key.key == Qt::Key_Space);
        if (!pressesTheControl) {
            EXPECT_EQ(menus, 0) << "a menu opened";
        }
        if (screen.reset)
            screen.reset();
    }
}

} // namespace

// Installed on the application object, so it sees key presses sent to any widget.
KeyTrail::KeyTrail() { qApp->installEventFilter(this); }

KeyTrail::~KeyTrail() { qApp->removeEventFilter(this); }

bool KeyTrail::eventFilter(QObject* watched, QEvent* event)
{
    // Each widget a key press is delivered to is recorded. Returning false lets the event go on
    // unchanged.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        reached_.emplace_back(watched, static_cast<QKeyEvent*>(event)->key());
    return false;
}

QStringList KeyTrail::othersOffered(const QObject* focused, int key) const
{
    QStringList names;
    // Entries whose widget has since been deleted read as null and are skipped; only presses of
    // the same key count.
    for (const auto& [widget, pressed] : reached_)
        if (widget && pressed == key && widget != focused)
            names.append(nameOf(widget));
    return names;
}

OpenedWindowCloser::OpenedWindowCloser(std::vector<QPointer<QWidget>> keep) : keep_(std::move(keep))
{
    // The 10 ms timer lets closeAll run while a press is still inside a menu's or a modal dialog's
    // own event loop, which would otherwise never return.
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &OpenedWindowCloser::closeAll);
    timer_.start();
}

OpenedWindowCloser::~OpenedWindowCloser() { closeAll(); }

void OpenedWindowCloser::closeAll()
{
    // Closes active popups one after another until none is left; each popup that is a menu adds to
    // the count.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        menus_ += qobject_cast<QMenu*>(popup) != nullptr;
        popup->close();
    }
    // Visible menus that are not the active popup are also closed and counted; visible dialogs
    // that are not kept are rejected, which ends their exec().
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(window) && window->isVisible()) {
            ++menus_;
            window->close();
        }
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && std::find(keep_.begin(), keep_.end(), dialog) == keep_.end())
            dialog->reject();
    }
}

int checkKeysGoToTheFocusedControl(const KeyScreen& screen)
{
    SCOPED_TRACE(screen.name.toStdString());
    screen.window->show();
    bringForward(*screen.window);
    std::vector<QPointer<QWidget>> controls;
    // The list is fixed before any press. Controls a press creates are not checked, and those it
    // deletes read as null.
    for (QWidget* widget : screen.window->findChildren<QWidget*>())
        if (widget->isVisibleTo(screen.window) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
            && !widget->isWindow())
            controls.emplace_back(widget);
    EXPECT_FALSE(controls.empty());
    int pressedButtons = 0;
    for (const QPointer<QWidget>& control : controls) {
        if (!stillThere(control))
            continue; // went with an earlier press
        // A pushable control inside a list goes through both checks, the button check first,
        // unless its presses removed or hid it.
        if (isPushable(control))
            checkButton(screen, control, pressedButtons);
        QAbstractItemView* list = stillThere(control) ? listAround(control) : nullptr;
        if (list)
            checkInsideList(screen, control, list);
    }
    return pressedButtons;
}

} // namespace kelmar::testing
