#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace kelmar::testing {

// The widgets a key press is offered to, in Qt's order: the focused widget, then each
// parent it leaves the key to. Made after the application style, it sees a key before
// the style's own handling does.
class KeyTrail final : public QObject {
public:
    KeyTrail();
    ~KeyTrail() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The widgets other than `focused` that were offered the key.
    QStringList othersOffered(const QObject* focused, int key) const;

private:
    std::vector<std::pair<QPointer<QObject>, int>> reached_;
};

// Closes whatever a key opened (a menu, a dialog other than those kept) while the key is
// still being handled, and counts the menus.
class OpenedWindowCloser final : public QObject {
public:
    explicit OpenedWindowCloser(std::vector<QPointer<QWidget>> keep);
    ~OpenedWindowCloser() override;

    void closeAll();
    int menus() const { return menus_; }

private:
    QTimer timer_;
    std::vector<QPointer<QWidget>> keep_;
    int menus_ = 0;
};

// A screen whose containers handle keys of their own.
struct KeyScreen {
    QString name;
    QWidget* window = nullptr;
    // Undoes what a press opened or closed (a sheet shown, the dialog itself closed).
    std::function<void()> reset;
    // What a list acting on its current row changes (the history and its pins); the
    // clipboard is watched besides.
    std::function<QStringList()> state;
};

// Over every control of the screen that can take the keyboard focus:
// - a button (not a check box or radio button) is pressed by Return, Enter and Space,
//   and the key reaches no widget around it (in a dialog too);
// - inside a list, the keys a list takes for its current row (Return, Space, Delete,
//   Shift+F10 and the menu key, Home, End, Page Down, Up, Down) leave the list's current
//   row, the state and the clipboard as they were and open no row menu.
// Returns how many buttons it pressed.
int checkKeysGoToTheFocusedControl(const KeyScreen& screen);

} // namespace kelmar::testing
