#pragma once

// A walk over every window, panel, sheet and dialog a running program can show, found by
// using it as a person would: from the windows it opens on its own (its roots), every
// control found there is pressed, every row of a list is chosen and its menu opened, and
// what opens (a window, a dialog, a menu, a sheet or page inside the window) is walked in
// turn. Every screen found is checked:
// - Tab goes round its controls in reading order (top to bottom, and along a row in the
//   direction of its layout, right to left where that is the layout's);
// - each control shows a ring (or its like) while the keys have it, and looks clearly
//   fainter disabled than enabled;
// - Return, Enter and Space press a focused button, and nothing else takes the key;
// - a window opened from a control opens above the window it came from (its transient
//   parent, and kept above the others where its opener is), a dialog with the keyboard,
//   which goes back to the opener when it closes.
// A control, window or dialog added later is walked without anyone listing it.
//
// The program's animations run through every frame's code as ever, only on a clock many
// times faster than the wall's: the walk settles after every press, and waiting out each
// slide and fade in real time was most of its cost.
//
// Presses are contained: after each one, the settings are put back as they were, and
// whatever it opened is closed (a dialog cancelled, never answered: buttons that answer
// a dialog are checked but not pressed). Qt's own dialogs (the folder chooser) are checked
// but not walked further. What a press changes inside a window (a page, a section, a sheet)
// is a screen of its own, reached again later by starting the root afresh and repeating
// the presses that led there.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace kelmar::testing {

class HurriedAnimations;

struct ControlWalkRoot {
    QString name;
    // Opens the root afresh (the program reset before) and returns its window.
    std::function<QWidget*()> open;
};

// What one look's walk does.
struct ControlWalkChecks {
    // Presses every control to find the screens; otherwise the screens an earlier look
    // found are visited again.
    bool discovers = false;
    // Return, Enter and Space on each button, and the placement of each opened window.
    bool keys = false;
    // The focus ring and the faded disabled look (the pictures).
    bool pictures = true;
};

class ControlWalk final {
public:
    // `reset` closes every window of the program and puts its settings and history back
    // as the walk began (before each root is opened afresh).
    ControlWalk(std::vector<ControlWalkRoot> roots, std::function<void()> reset);
    ~ControlWalk();

    // Walks in the look the settings now hold; `look` names it in failures and pictures.
    void walk(const QString& look, const ControlWalkChecks& checks);

    // Pictures of every screen (and of each control that fails, in both states) go to
    // this folder when it is not empty.
    void setSnapshotFolder(const QString& folder) { snapshotFolder_ = folder; }
    // Only screens whose name holds this pattern are checked (to look at one screen).
    void setScreenFilter(const QString& pattern) { screenFilter_ = pattern; }

    // What the walks found: each screen with the number of controls on it.
    struct Screen {
        QString name;
        bool ownWindow = false; // a window of its own (a dialog, a panel, a menu)
        int controls = 0;
    };
    std::vector<Screen> screens() const;
    QString coverage() const;

    // The path from a root to a screen; public for the walk's own helpers.
    struct Step;
    struct State;

private:
    struct Watch;
    class WindowWatcher;

    // The state the walk is in.
    void explore(std::size_t state, QWidget* openNow);
    void reach(std::size_t state, const std::function<void(QWidget*)>& arrive);
    void follow(QWidget* window, std::size_t state, std::size_t next, const std::function<void(QWidget*)>& arrive);
    // Performs a step in the window; `opened` is called for each window it opens (which is
    // closed once `opened` returns). Returns false when the step's control is not there.
    bool perform(QWidget* window, const Step& step, const std::function<void(QWidget*)>& opened);
    // Tries one press of the discovery; true when it changed the screen (or closed it).
    bool tryStep(QWidget* window, std::size_t state, const Step& step, std::vector<Step>* menuSteps);
    std::vector<Step> candidates(QWidget& window) const;
    static QString pressKey(QWidget& window, const Step& step);

    // The checks of one screen.
    void check(QWidget& window, std::size_t state);
    void checkTabOrderAndRings(QWidget& window, const QString& where);
    void checkFaded(QWidget& window, const QString& where);
    void checkKeys(QWidget& window, const QString& where);
    void checkOpened(QWidget& opened, QWidget& opener, const QString& where);
    void checkKeyboardBack(QWidget& opener, const QString& where);

    QString signature(QWidget& window) const;
    std::size_t addState(const State& state);
    void keepPicture(QWidget& window, const QString& where) const;
    void keepPair(const QImage& a, const QImage& b, const QString& where, const QWidget& control) const;
    void closeStrayWindows();

    std::vector<ControlWalkRoot> roots_;
    std::function<void()> reset_;
    std::vector<std::unique_ptr<State>> states_;
    QSet<QString> signatures_;
    std::map<std::size_t, std::vector<Step>> pending_;
    // Each press tried, and whether it changed the screen: a press that led nowhere new
    // is not tried again on another screen (a Next is, a switch or a dialog's opener not).
    QHash<QString, bool> pressed_;
    // Where each press that changed the screen led last, and the presses that lead to one
    // screen wherever they are made (tried no more).
    QHash<QString, QString> ledTo_;
    QSet<QString> leadsToOnePlace_;
    // The controls this look checked (each once, on the first screen that shows it), and
    // those of the screen being checked that no earlier screen showed.
    QSet<QString> checkedControls_;
    QSet<QWidget*> fresh_;
    // What reaching screens afresh cost (told with KELMAR_CONTROL_WALK_LOG).
    int reaches_ = 0;
    qint64 resetting_ = 0;
    qint64 opening_ = 0;
    std::unique_ptr<WindowWatcher> watcher_;
    std::unique_ptr<HurriedAnimations> hurried_;
    ControlWalkChecks checks_;
    QString look_;
    QString snapshotFolder_;
    QString screenFilter_;
};

} // namespace kelmar::testing
