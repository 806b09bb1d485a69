#include "app/control_walk.h"

#include "platform/user_defaults.h"
#include "support/control_checks.h"
#include "support/dominant_color.h"
#include "support/focused_control_keys.h"
#include "support/hurried_animations.h"
#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAnimationGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>

namespace kelmar::testing {

struct ControlWalk::Step {
    enum class Kind {
        press,       // a button pressed, a list's popup opened
        row,         // a list's row chosen and Return pressed on it
        rowMenu,     // a list's row chosen and its menu opened (with the keyboard's menu key)
        controlMenu, // a button whose press opens a menu
    };
    Kind kind = Kind::press;
    QString control; // where the control stands in its window (see keyOf)
    int row = -1;
    int action = -1; // the menu's action chosen; -1 opens the menu only
    bool opensWindow = false;
    QString label; // what a person reads on it
};

struct ControlWalk::State {
    std::size_t root = 0;
    std::vector<Step> path;
    QString name;
    bool ownWindow = false;
    int controls = 0;
    bool checked = false;
    // Whether the first look checked a control here first: later looks visit only such.
    bool owns = true;
};

namespace walking {
namespace {

// Where a widget stands in its window, the same however the window is dressed and in any
// language: the class, name and rank among like siblings of each widget down from it.
QString keyOf(const QWidget* widget)
{
    QStringList parts;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        int rank = 0;
        if (parent)
            for (const QObject* sibling : parent->children()) {
                if (sibling == w)
                    break;
                // Among those meant to be shown: one hidden for good (a page left, on its
                // way out) is not counted.
                if (sibling->isWidgetType() && !static_cast<const QWidget*>(sibling)->isHidden()
                    && sibling->metaObject() == w->metaObject() && sibling->objectName() == w->objectName())
                    ++rank;
            }
        QString part = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty())
            part += QLatin1Char('#') + w->objectName();
        parts.prepend(part + QLatin1Char('[') + QString::number(rank) + QLatin1Char(']'));
    }
    return parts.join(QLatin1Char('/'));
}

QWidget* findByKey(QWidget* window, const QString& key)
{
    if (!window)
        return nullptr;
    QWidget* current = window;
    static const QRegularExpression part(QStringLiteral("^([^#\\[]+)(?:#([^\\[]*))?\\[(\\d+)\\]$"));
    for (const QString& piece : key.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = part.match(piece);
        if (!match.hasMatch())
            return nullptr;
        const QString className = match.captured(1);
        const QString name = match.captured(2);
        int rank = match.captured(3).toInt();
        QWidget* next = nullptr;
        for (QObject* child : current->children()) {
            if (!child->isWidgetType() || static_cast<QWidget*>(child)->isHidden()
                || QString::fromLatin1(child->metaObject()->className()) != className || child->objectName() != name)
                continue;
            if (rank-- == 0) {
                next = static_cast<QWidget*>(child);
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
    }
    return current;
}

// What a person reads on a control: its title, else its name for the screen reader, else
// its tooltip.
QString shownText(const QWidget* control)
{
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    if (text.isEmpty())
        text = control->accessibleName();
    if (text.isEmpty())
        text = control->toolTip();
    text.remove(QLatin1Char('&'));
    return text.simplified().left(40);
}

QString describe(const QWidget* control)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(control->metaObject()->className()), shownText(control), control->objectName());
}

QString labelOf(const QWidget* control)
{
    const QString text = shownText(control);
    if (!text.isEmpty())
        return text;
    return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : control->objectName();
}



void settle(QWidget& window)
{
    QCoreApplication::processEvents();
    if (!animationsRest(window)) {
        EXPECT_TRUE(waitUntil([&window] { return animationsRest(window); }, 5000));
        QCoreApplication::processEvents();
    }
}




bool isPushable(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) && !qobject_cast<const QCheckBox*>(widget)
           && !qobject_cast<const QRadioButton*>(widget);
}

bool isPopup(const QWidget* window)
{
    return window->windowType() == Qt::Popup;
}

// A button that answers its dialog (Cancel, Clear All): checked, never pressed by the walk.
bool answersItsDialog(const QWidget* control)
{
    if (!qobject_cast<const QAbstractButton*>(control))
        return false;
    for (const QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QDialogButtonBox*>(parent) || qobject_cast<const QMessageBox*>(parent))
            return true;
    return false;
}

// A window that belongs to one kept above the others (a tray panel's dialog).
bool ownedByAPanel(const QWidget* window)
{
    const QWidget* parent = window->parentWidget();
    return parent && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Puts every setting back as it was.
void restoreSettings(UserDefaults& defaults, const nlohmann::json& was)
{
    std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
    const nlohmann::json now = defaults.dictionaryRepresentation();
    for (auto it = now.begin(); it != now.end(); ++it)
        if (!was.contains(it.key()))
            changes.emplace_back(QString::fromStdString(it.key()), std::nullopt);
    for (auto it = was.begin(); it != was.end(); ++it)
        if (!now.contains(it.key()) || now[it.key()] != it.value())
            changes.emplace_back(QString::fromStdString(it.key()), it.value());
    defaults.update(changes);
}

// The program's own windows (and parts) are walked further; Qt's own dialogs only checked.
bool isProgramsOwn(const QWidget* window)
{
    return QByteArray(window->metaObject()->className()).startsWith("kelmar::");
}

// The widgets of the window a person sees (itself or a part of it shown there).
QList<QWidget*> shownWidgets(QWidget& window)
{
    QList<QWidget*> shown;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->window() == &window && widget->isVisibleTo(&window) && widget->width() >= 4 && widget->height() >= 4)
            shown.append(widget);
    return shown;
}

// Where every widget of the window stands; a hidden one counts as empty.
QList<QRect> placements(QWidget& window)
{
    QList<QRect> placed{window.geometry()};
    for (const QWidget* widget : window.findChildren<QWidget*>())
        placed.append(widget->isVisibleTo(&window) ? widget->geometry() : QRect());
    return placed;
}

// Runs the event loop until the window is still: nothing posted waits, no animation of a
// set length runs and a further turn moves nothing (as waitUntilSettled, without its
// polling steps: the walk settles after every press). False when the window went away
// meanwhile (a dialog that deletes itself) or did not come to rest.
bool settles(const QPointer<QWidget>& window, int timeoutMilliseconds = 10'000)
{
    QElapsedTimer clock;
    clock.start();
    QList<QRect> before;
    while (clock.elapsed() < timeoutMilliseconds) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!window)
            return false;
        if (!animationsRest(*window)) {
            QTest::qWait(4);
            continue;
        }
        QList<QRect> after = placements(*window);
        if (after == before)
            return window->isVisible();
        before = std::move(after);
    }
    return false;
}

// Brings a control into view in the scroll areas around it.
void scrollIntoView(QWidget& control)
{
    for (QWidget* parent = control.parentWidget(); parent; parent = parent->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(parent); scroll && scroll->widget()
                                                              && scroll->widget()->isAncestorOf(&control))
            scroll->ensureWidgetVisible(&control, 8, 8);
}

// Whether a person can reach the control with the pointer: nothing covers its middle (a
// sheet over the window does).
bool uncovered(QWidget& window, QWidget& control)
{
    scrollIntoView(control);
    const QPoint middle = control.mapTo(&window, control.rect().center());
    QWidget* top = window.childAt(middle);
    return top && (top == &control || control.isAncestorOf(top) || top->isAncestorOf(&control));
}

// Whether something else lies over the middle of the control where it is in view (a
// sheet over the window); one scrolled out of view counts as not covered.
bool covered(QWidget& window, QWidget& control)
{
    const QPoint middle = control.mapTo(&window, control.rect().center());
    for (QWidget* parent = control.parentWidget(); parent && parent != &window; parent = parent->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(parent);
            scroll && !QRect(scroll->viewport()->mapTo(&window, QPoint(0, 0)), scroll->viewport()->size()).contains(middle))
            return false;
    QWidget* top = window.childAt(middle);
    return top && top != &control && !control.isAncestorOf(top) && !top->isAncestorOf(&control);
}

// The control with a margin of what lies around it, as the window shows it.
QImage picture(QWidget& window, QWidget& control, int margin = 4)
{
    scrollIntoView(control);
    const QRect place =
        QRect(control.mapTo(&window, QPoint(0, 0)), control.size()).adjusted(-margin, -margin, margin, margin) & window.rect();
    return window.grab(place).toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels a focus ring changes at least: a third of the control's outline. Qt's
// own dialogs draw the focus their way (the colour grid rings the cell it is on), so
// there a plain change of a few pixels counts.
int ringPixels(QWidget& window, const QWidget& control)
{
    if (!isProgramsOwn(&window))
        return 24;
    const int perimeter = 2 * (std::min(control.width(), 400) + std::min(control.height(), 300));
    return std::max(24, perimeter / 3);
}

QRect placeIn(QWidget& window, QWidget& control)
{
    return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

// The next control Tab would reach after one that keeps Tab for itself (a text editor).
QWidget* nextInChain(QWidget& window, QWidget* from)
{
    QWidget* widget = from;
    for (int i = 0; i < 5000; ++i) {
        widget = widget->nextInFocusChain();
        if (!widget || widget == from)
            return nullptr;
        if (widget->window() == &window && widget->isVisibleTo(&window) && widget->isEnabled() && takesTabFocus(widget))
            return widget;
    }
    return nullptr;
}

QList<QAction*> menuActions(QMenu& menu)
{
    QList<QAction*> actions;
    for (QAction* action : menu.actions())
        if (action->isVisible() && action->isEnabled() && !action->isSeparator() && !action->menu())
            actions.append(action);
    return actions;
}

void closeWindow(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    QPointer<QWidget> guard(window);
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
    if (!waitUntil([&guard] { return !guard || !guard->isVisible(); }, 2000) && guard)
        guard->hide();
}

Qt::LayoutDirection directionAround(QWidget* a, QWidget* b)
{
    for (QWidget* parent = a->parentWidget(); parent; parent = parent->parentWidget())
        if (parent->isAncestorOf(b))
            return parent->layoutDirection();
    return a->layoutDirection();
}

// The rectangle in reading order: x measured from the start of a line.
QRect readingRect(const QRect& rect, int width, Qt::LayoutDirection direction)
{
    if (direction == Qt::LeftToRight)
        return rect;
    return QRect(width - rect.right() - 1, rect.top(), rect.width(), rect.height());
}

} // namespace
} // namespace walking

using namespace walking;

// Watches for windows the program shows while a step is performed; the innermost watch
// handles them (inside a dialog's own event loop when the dialog waits for its answer),
// and closes each once its handler returns.
class ControlWalk::WindowWatcher final : public QObject {
public:
    WindowWatcher() { qApp->installEventFilter(this); }
    ~WindowWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<Watch*> watches;
};

struct ControlWalk::Watch {
    Watch(WindowWatcher& watcher, std::function<void(QWidget*)> handler)
        : watcher_(watcher), handler_(std::move(handler)), context_(std::make_unique<QObject>())
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                known_.insert(window);
        opener_ = QGuiApplication::focusWindow();
        watcher_.watches.push_back(this);
    }

    ~Watch()
    {
        finish();
        watcher_.watches.erase(std::find(watcher_.watches.begin(), watcher_.watches.end(), this));
    }

    void shown(QWidget* window)
    {
        if (known_.contains(window))
            return;
        known_.insert(window);
        queue_.emplace_back(window);
        QTimer::singleShot(0, context_.get(), [this] { drain(); });
    }

    // Handles the windows shown so far, each closed after its handler.
    void drain()
    {
        if (draining_)
            return;
        draining_ = true;
        while (!queue_.empty()) {
            QPointer<QWidget> window = queue_.front();
            queue_.pop_front();
            if (!window || !window->isVisible())
                continue;
            ++opened;
            // Its showing told to the program while it is there (the window system's
            // events of the showing are queued).
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!window)
                continue;
            const bool popup = isPopup(window);
            const bool panelsOwn = ownedByAPanel(window);
            handler_(window);
            closeWindow(window);
            // WORKAROUND(Qt 6.4 offscreen): the offscreen platform gives the keyboard to
            // every window it shows, a menu too, and back to none when a window closes.
            // On a desktop a menu never takes it and the window manager gives it back to
            // the window a dialog belongs to; the walk does what they do. Only a panel's
            // own dialogs are left alone: the program gives the panels the keyboard back.
            if (opener_ && opener_->isVisible() && (popup || !panelsOwn) && QGuiApplication::focusWindow() != opener_) {
                opener_->requestActivate();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
        }
        draining_ = false;
    }

    // After the step: the windows it showed that no event loop handled yet.
    void finish()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        drain();
    }

    int opened = 0;

private:
    WindowWatcher& watcher_;
    std::function<void(QWidget*)> handler_;
    std::unique_ptr<QObject> context_;
    QSet<QWidget*> known_;
    std::deque<QPointer<QWidget>> queue_;
    bool draining_ = false;
    QPointer<QWindow> opener_;
};

bool ControlWalk::WindowWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType() || watches.empty())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen)
        return false;
    watches.back()->shown(widget);
    return false;
}

ControlWalk::ControlWalk(std::vector<ControlWalkRoot> roots, std::function<void()> reset)
    : roots_(std::move(roots)), reset_(std::move(reset)), watcher_(std::make_unique<WindowWatcher>()),
      hurried_(std::make_unique<HurriedAnimations>())
{
}

ControlWalk::~ControlWalk() = default;

std::size_t ControlWalk::addState(const State& state)
{
    if (qEnvironmentVariableIsSet("KELMAR_CONTROL_WALK_SIGNATURES"))
        std::cerr << "found " << state.name.toStdString() << "\n";
    states_.push_back(std::make_unique<State>(state));
    return states_.size() - 1;
}

QString ControlWalk::signature(QWidget& window) const
{
    // Of the controls a person can reach: not those a sheet covers.
    // The kinds of control shown, and of the program's own parts (a page's picture): one
    // more of a kind (a theme the press added, a row) is the same screen.
    static const QRegularExpression rank(QStringLiteral("\\[\\d+\\]"));
    QSet<QString> kinds;
    for (QWidget* widget : shownWidgets(window))
        if ((takesTabFocus(widget) || isUsableControl(widget) || isProgramsOwn(widget)) && !covered(window, *widget))
            kinds.insert(keyOf(widget).remove(rank));
    QStringList keys(kinds.begin(), kinds.end());
    keys.sort();
    QString name = QString::fromLatin1(window.metaObject()->className());
    if (!window.objectName().isEmpty())
        name += QLatin1Char('#') + window.objectName();
    return name + QLatin1Char('|') + keys.join(QLatin1Char(','));
}

void ControlWalk::walk(const QString& look, const ControlWalkChecks& checks)
{
    checks_ = checks;
    look_ = look;
    checkedControls_.clear();
    reaches_ = 0;
    resetting_ = 0;
    opening_ = 0;
    if (checks.discovers) {
        states_.clear();
        signatures_.clear();
        pending_.clear();
        pressed_.clear();
        ledTo_.clear();
        leadsToOnePlace_.clear();
        for (std::size_t root = 0; root < roots_.size(); ++root) {
            State state;
            state.root = root;
            state.name = roots_[root].name;
            addState(state);
        }
        // Each screen found is walked in its turn; what a walk finds joins the end, and what
        // was left of a dialog's presses is taken up again.
        for (bool more = true; more;) {
            more = false;
            for (std::size_t next = 0; next < states_.size(); ++next)
                if (!states_[next]->checked || pending_.count(next)) {
                    explore(next, nullptr);
                    more = true;
                }
        }
    } else {
        for (std::size_t next = 0; next < states_.size(); ++next) {
            if (!states_[next]->owns)
                continue; // every control there was checked on an earlier screen
            states_[next]->checked = false;
            reach(next, [this, next](QWidget* window) { check(*window, next); });
        }
    }
    reset_();
    if (qEnvironmentVariableIsSet("KELMAR_CONTROL_WALK_LOG"))
        std::cerr << look.toStdString() << ": " << reaches_ << " screens reached afresh, " << resetting_ << " ms resetting, "
                  << opening_ << " ms opening roots\n";
}

void ControlWalk::reach(std::size_t index, const std::function<void(QWidget*)>& arrive)
{
    QElapsedTimer took;
    took.start();
    ++reaches_;
    reset_();
    resetting_ += took.restart();
    QWidget* window = roots_[states_[index]->root].open();
    opening_ += took.elapsed();
    if (!window) {
        ADD_FAILURE() << look_.toStdString() << ": " << roots_[states_[index]->root].name.toStdString() << " did not open";
        return;
    }
    EXPECT_TRUE(settles(window)) << look_.toStdString() << " / " << states_[index]->name.toStdString()
                                 << ": the window did not come to rest";
    follow(window, index, 0, arrive);
    closeStrayWindows();
}

void ControlWalk::follow(QWidget* window, std::size_t index, std::size_t next, const std::function<void(QWidget*)>& arrive)
{
    const State& state = *states_[index];
    if (next == state.path.size()) {
        arrive(window);
        return;
    }
    const Step& step = state.path[next];
    int opened = 0;
    QPointer<QWidget> guard(window);
    const bool performed = perform(window, step, [&](QWidget* openedWindow) {
        ++opened;
        if (opened > 1 || !step.opensWindow)
            return; // opened on the way (a notice), not what the path leads to
        QPointer<QWidget> kept(openedWindow);
        if (!settles(kept)) {
            ADD_FAILURE() << look_.toStdString() << " / " << state.name.toStdString() << ": the window opened by \""
                          << step.label.toStdString() << "\" went away by itself";
            return;
        }
        follow(openedWindow, index, next + 1, arrive);
    });
    if (!performed) {
        ADD_FAILURE() << look_.toStdString() << " / " << state.name.toStdString() << ": the way there is gone at \""
                      << step.label.toStdString() << "\" (" << step.control.toStdString() << ")";
        return;
    }
    if (step.opensWindow) {
        EXPECT_GT(opened, 0) << look_.toStdString() << " / " << state.name.toStdString() << ": \"" << step.label.toStdString()
                             << "\" opened nothing this time";
        return;
    }
    if (!guard || !guard->isVisible()) {
        ADD_FAILURE() << look_.toStdString() << " / " << state.name.toStdString() << ": the window went at \""
                      << step.label.toStdString() << "\"";
        return;
    }
    EXPECT_TRUE(settles(guard)) << state.name.toStdString();
    if (guard)
        follow(guard, index, next + 1, arrive);
}

bool ControlWalk::perform(QWidget* window, const Step& step, const std::function<void(QWidget*)>& opened)
{
    QWidget* control = findByKey(window, step.control);
    if (!control || !control->isVisibleTo(window) || !control->isEnabled())
        return false;
    const bool throughMenu = step.kind == Step::Kind::rowMenu || step.kind == Step::Kind::controlMenu;
    Watch watch(*watcher_, [&](QWidget* shown) {
        auto* menu = qobject_cast<QMenu*>(shown);
        if (!throughMenu || !menu || step.action < 0) {
            opened(shown);
            return;
        }
        // The menu's action chosen: what it opens is what the step leads to.
        const QList<QAction*> actions = menuActions(*menu);
        menu->close();
        if (step.action >= actions.size()) {
            ADD_FAILURE() << look_.toStdString() << ": the menu of \"" << step.label.toStdString() << "\" lost its action";
            return;
        }
        QPointer<QAction> action = actions.at(step.action);
        Watch inner(*watcher_, opened);
        if (action)
            action->trigger();
    });
    auto* list = qobject_cast<QAbstractItemView*>(control);
    if (list && (step.kind == Step::Kind::row || step.kind == Step::Kind::rowMenu)) {
        QAbstractItemModel* model = list->model();
        if (!model || step.row >= model->rowCount(list->rootIndex()))
            return false;
        const QModelIndex index = model->index(step.row, 0, list->rootIndex());
        window->activateWindow();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(index);
        list->scrollTo(index);
        if (step.kind == Step::Kind::row) {
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            const QPoint at = list->viewport()->mapTo(list, list->visualRect(index).center());
            QContextMenuEvent request(QContextMenuEvent::Keyboard, at, list->mapToGlobal(at));
            QCoreApplication::sendEvent(list, &request);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->click();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->showPopup();
    } else {
        return false;
    }
    return true;
}

QString ControlWalk::pressKey(QWidget& window, const Step& step)
{
    return QString::fromLatin1(window.metaObject()->className()) + QLatin1Char('|') + step.control + QLatin1Char('|')
           + QString::number(static_cast<int>(step.kind)) + QLatin1Char('|') + QString::number(step.row) + QLatin1Char('|')
           + QString::number(step.action);
}

std::vector<ControlWalk::Step> ControlWalk::candidates(QWidget& window) const
{
    std::vector<Step> found;
    if (!isProgramsOwn(&window))
        return found;
    for (QWidget* control : shownWidgets(window)) {
        if (!control->isEnabled() || answersItsDialog(control) || !uncovered(window, *control))
            continue;
        Step step;
        step.control = keyOf(control);
        step.label = labelOf(control);
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)) {
            found.push_back(step);
        } else if (auto* list = qobject_cast<QAbstractItemView*>(control); list && list->model()) {
            const int rows = std::min(list->model()->rowCount(list->rootIndex()), 12);
            for (int row = 0; row < rows; ++row) {
                Step choose = step;
                choose.kind = Step::Kind::row;
                choose.row = row;
                choose.label = QStringLiteral("%1, row %2").arg(step.label).arg(row + 1);
                found.push_back(choose);
                if (row < 2) {
                    Step menu = choose;
                    menu.kind = Step::Kind::rowMenu;
                    menu.label = QStringLiteral("%1, row %2's menu").arg(step.label).arg(row + 1);
                    found.push_back(menu);
                }
            }
        }
    }
    return found;
}

void ControlWalk::explore(std::size_t index, QWidget* openNow)
{
    std::vector<Step> steps;
    std::size_t next = 0;
    bool known = false;
    if (auto left = pending_.find(index); left != pending_.end()) {
        steps = std::move(left->second);
        pending_.erase(left);
        known = !steps.empty(); // none: the window went before its presses were known
    }
    // Presses until one changes the screen; then the screen is reached again (afresh) and
    // the presses go on. Inside a window opened for the walk (a dialog), what is left goes
    // on later, from the start.
    const auto pressAll = [&](QWidget* window) -> bool {
        State& state = *states_[index];
        if (!state.checked) {
            state.checked = true;
            signatures_.insert(signature(*window));
            QPointer<QWidget> alive(window);
            check(*window, index);
            // A key the check pressed answered the dialog (a fault it reported): its
            // presses are tried when it is reached again.
            if (!alive || !alive->isVisible())
                return true;
        }
        if (!known) {
            steps = candidates(*window);
            known = true;
        }
        while (next < steps.size()) {
            const Step& step = steps[next++];
            const QString key = pressKey(*window, step);
            if (const auto tried = pressed_.constFind(key); (tried != pressed_.cend() && !tried.value()) || leadsToOnePlace_.contains(key))
                continue;
            std::vector<Step> menuSteps;
            const bool changed = tryStep(window, index, step, &menuSteps);
            steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(next), menuSteps.begin(), menuSteps.end());
            if (changed)
                return true;
        }
        return false;
    };
    if (openNow) {
        if (pressAll(openNow) && (next < steps.size() || !known))
            pending_[index] = std::vector<Step>(steps.begin() + static_cast<std::ptrdiff_t>(next), steps.end());
        return;
    }
    QElapsedTimer took;
    took.start();
    bool again = true;
    while (again) {
        again = false;
        bool arrived = false;
        reach(index, [&](QWidget* window) {
            arrived = true;
            again = pressAll(window) && (next < steps.size() || !known);
        });
        // The way there is gone (reported): what is left of it is not walked.
        if (!arrived) {
            states_[index]->checked = true;
            pending_.erase(index);
        }
    }
    if (qEnvironmentVariableIsSet("KELMAR_CONTROL_WALK_LOG"))
        std::cerr << "walked " << states_[index]->name.toStdString() << " (" << steps.size() << " presses) in "
                  << took.elapsed() << " ms\n";
}

bool ControlWalk::tryStep(QWidget* window, std::size_t index, const Step& step, std::vector<Step>* menuSteps)
{
    UserDefaults& defaults = UserDefaults::standard();
    const nlohmann::json settingsBefore = defaults.dictionaryRepresentation();
    const QString before = signature(*window);
    const QString where = look_ + QStringLiteral(" / ") + states_[index]->name + QStringLiteral(" › ") + step.label;
    const QString tried = pressKey(*window, step);
    QPointer<QWidget> guard(window);
    bool openedDialog = false;
    perform(window, step, [&](QWidget* opened) {
        auto* menu = qobject_cast<QMenu*>(opened);
        if (menu && step.action < 0) {
            // A menu: each of its actions is a step of its own.
            if (checks_.keys)
                checkOpened(*menu, *window, where);
            const QList<QAction*> actions = menuActions(*menu);
            for (int i = 0; i < actions.size(); ++i) {
                Step choose = step;
                if (choose.kind == Step::Kind::press)
                    choose.kind = Step::Kind::controlMenu;
                if (choose.kind == Step::Kind::row)
                    choose.kind = Step::Kind::rowMenu;
                choose.action = i;
                choose.label = step.label + QStringLiteral(" › ") + actions.at(i)->text().remove(QLatin1Char('&'));
                menuSteps->push_back(choose);
            }
            return;
        }
        QPointer<QWidget> kept(opened);
        if (checks_.keys)
            checkOpened(*opened, *window, where);
        if (!kept) {
            ADD_FAILURE() << where.toStdString() << ": the window it opened went away by itself";
            return;
        }
        if (isPopup(opened))
            return; // a list's popup: it has the keys, and is no screen of its own
        if (opened->windowType() == Qt::Window && !opened->parentWidget())
            return; // a main window: a root of the walk
        openedDialog = openedDialog || opened->windowType() == Qt::Dialog;
        const QString shown = signature(*opened);
        if (signatures_.contains(shown))
            return;
        State state = *states_[index];
        Step opening = step;
        opening.opensWindow = true;
        state.path.push_back(opening);
        state.name += QStringLiteral(" › ") + step.label;
        state.ownWindow = true;
        state.checked = false;
        state.controls = 0;
        explore(addState(state), opened);
    });
    // A panel keeps itself above the other windows, and no window manager gives it the
    // keyboard back after a dialog of its own: the program does.
    if (openedDialog && guard && guard->isVisible() && checks_.keys
        && guard->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        checkKeyboardBack(*guard, where);
    // What the press changed inside the window is a screen of its own.
    bool ledSomewhere = false;
    if (settles(guard)) {
        const QString after = signature(*guard);
        ledSomewhere = after != before;
        // A press that leads to the same screen from two places (Done, a section of the
        // Settings) goes there from every place: it is not tried again.
        if (ledSomewhere) {
            if (const auto went = ledTo_.constFind(tried); went != ledTo_.cend() && went.value() == after)
                leadsToOnePlace_.insert(tried);
            ledTo_.insert(tried, after);
        }
        if (after != before && !signatures_.contains(after)) {
            signatures_.insert(after);
            if (qEnvironmentVariableIsSet("KELMAR_CONTROL_WALK_SIGNATURES"))
                std::cerr << "signature " << after.toStdString() << "\n";
            State state = *states_[index];
            state.path.push_back(step);
            state.name += QStringLiteral(" › ") + step.label;
            state.checked = false;
            state.controls = 0;
            addState(state);
        }
    }
    // The settings as they were (a theme, a switch); the walk goes on here unless the
    // screen is another now (then it is reached afresh).
    if (defaults.dictionaryRepresentation() != settingsBefore)
        restoreSettings(defaults, settingsBefore);
    bool changed = !settles(guard) || signature(*guard) != before;
    // A switch pressed again is as it was: no need to reach the screen afresh.
    if (changed && guard && guard->isVisible() && step.kind == Step::Kind::press)
        if (auto* button = qobject_cast<QAbstractButton*>(findByKey(guard, step.control)); button && button->isCheckable()) {
            button->click();
            if (defaults.dictionaryRepresentation() != settingsBefore)
                restoreSettings(defaults, settingsBefore);
            changed = !settles(guard) || signature(*guard) != before;
        }
    bool& led = pressed_[tried];
    led = led || ledSomewhere || !guard;
    if (qEnvironmentVariableIsSet("KELMAR_CONTROL_WALK_LOG"))
        std::cerr << "  pressed " << step.label.toStdString() << (changed ? " (changed the screen)" : "")
                  << (ledSomewhere ? " (led somewhere)" : "") << "\n";
    return changed;
}

void ControlWalk::check(QWidget& window, std::size_t index)
{
    State& state = *states_[index];
    int controls = 0;
    fresh_.clear();
    const QString windowKind = QString::fromLatin1(window.metaObject()->className()) + QLatin1Char('|');
    for (QWidget* widget : shownWidgets(window))
        if (isFocusableControl(widget) || isUsableControl(widget)) {
            ++controls;
            if (const QString key = windowKind + keyOf(widget); !checkedControls_.contains(key)) {
                checkedControls_.insert(key);
                fresh_.insert(widget);
            }
        }
    state.controls = controls;
    if (checks_.discovers)
        state.owns = !fresh_.isEmpty();
    const QString where = look_ + QStringLiteral(" / ") + state.name;
    if (!screenFilter_.isEmpty() && !where.contains(QRegularExpression(screenFilter_)))
        return;
    window.raise();
    window.activateWindow();
    if (!isPopup(&window)) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << where.toStdString() << ": the window did not come forward";
    }
    EXPECT_TRUE(settles(&window)) << where.toStdString();
    keepPicture(window, where);
    QElapsedTimer took;
    took.start();
    checkTabOrderAndRings(window, where);
    const qint64 tabbing = took.restart();
    if (checks_.pictures)
        checkFaded(window, where);
    const qint64 fading = took.restart();
    if (checks_.keys)
        checkKeys(window, where);
    if (qEnvironmentVariableIsSet("KELMAR_CONTROL_WALK_LOG"))
        std::cerr << "checked " << state.name.toStdString() << ": Tab and rings " << tabbing << " ms, fading " << fading
                  << " ms, keys " << took.elapsed() << " ms\n";
}

void ControlWalk::checkTabOrderAndRings(QWidget& window, const QString& where)
{
    // Where each control stands as the screen opens, in reading order.
    QHash<QWidget*, QRect> places;
    for (QWidget* widget : shownWidgets(window))
        if (isFocusableControl(widget) && widget->isEnabled())
            places.insert(widget, placeIn(window, *widget));

    // Round the screen with Tab from where its focus is, a picture of each control with
    // the focus and one once the focus has left it.
    QList<QPointer<QWidget>> stops;
    QHash<QWidget*, QImage> focused;
    QHash<QWidget*, QImage> left;
    QWidget* previous = nullptr;
    for (int press = 0; press < 400; ++press) {
        QWidget* from = QApplication::focusWidget();
        if (from && from->window() != &window)
            from = nullptr;
        QTest::keyClick(from ? from : &window, Qt::Key_Tab);
        settle(window);
        QWidget* now = QApplication::focusWidget();
        if (from && now == from) {
            // It keeps Tab for itself (a text editor): the next in the chain, as a person
            // would move on with the pointer.
            now = nextInChain(window, from);
            if (now)
                now->setFocus(Qt::TabFocusReason);
            settle(window);
        }
        if (!now || now->window() != &window)
            break;
        if (checks_.pictures && previous && previous != now && !left.contains(previous) && fresh_.contains(previous))
            left.insert(previous, picture(window, *previous, 12));
        if (std::any_of(stops.begin(), stops.end(), [now](const QPointer<QWidget>& stop) { return stop == now; })) {
            if (!focused.contains(now) && checks_.pictures && fresh_.contains(now))
                focused.insert(now, picture(window, *now, 12));
            if (stops.first() == now)
                break;
            continue;
        }
        stops.append(now);
        // One laid out only once shown (after the screen opened) stands where it is now.
        if (!places.contains(now) && isFocusableControl(now) && now->width() >= 4 && now->height() >= 4)
            places.insert(now, placeIn(window, *now));
        if (checks_.pictures && fresh_.contains(now))
            focused.insert(now, picture(window, *now, 12));
        previous = now;
    }

    // Rings.
    if (checks_.pictures)
        for (const QPointer<QWidget>& stop : stops) {
            if (!stop || !fresh_.contains(stop) || !places.contains(stop) || !focused.contains(stop) || !left.contains(stop))
                continue;
            const int changed = plainlyChangedPixels(left.value(stop), focused.value(stop));
            const int needed = ringPixels(window, *stop);
            EXPECT_GE(changed, needed) << where.toStdString() << ": " << describe(stop).toStdString() << " shows no focus ("
                                       << changed << " pixels change)";
            if (changed < needed)
                keepPair(left.value(stop), focused.value(stop), where + QStringLiteral(" focus"), *stop);
        }

    // Reading order: from one stop to the next, never back up the screen (unless to a
    // column further along the line) and never back along a row. The round starts at the
    // stop read first (the top of the screen), where Tab comes back to after the last.
    const auto readFirst = [&](const QPointer<QWidget>& a, const QPointer<QWidget>& b) {
        if (!a || !places.contains(a))
            return false;
        if (!b || !places.contains(b))
            return true;
        const QRect ra = readingRect(places.value(a), window.width(), window.layoutDirection());
        const QRect rb = readingRect(places.value(b), window.width(), window.layoutDirection());
        return std::make_pair(ra.top(), ra.left()) < std::make_pair(rb.top(), rb.left());
    };
    if (!stops.isEmpty())
        std::rotate(stops.begin(), std::min_element(stops.begin(), stops.end(), readFirst), stops.end());
    // Qt's own dialogs (the folder chooser) keep Qt's order, which does not follow a
    // right-to-left row; that is Qt's, not the program's.
    if (!isProgramsOwn(&window))
        stops.clear();
    if (qEnvironmentVariableIsSet("KELMAR_CONTROL_WALK_LOG"))
        for (const QPointer<QWidget>& stop : stops)
            if (stop)
                std::cerr << "  tab " << describe(stop).toStdString() << " at " << places.value(stop).x() << ","
                          << places.value(stop).y() << " " << places.value(stop).width() << "x" << places.value(stop).height()
                          << "\n";
    for (int i = 1; i < stops.size(); ++i) {
        QWidget* a = stops.at(i - 1);
        QWidget* b = stops.at(i);
        if (!a || !b || !places.contains(a) || !places.contains(b))
            continue;
        const Qt::LayoutDirection direction = directionAround(a, b);
        const QRect ra = readingRect(places.value(a), window.width(), direction);
        const QRect rb = readingRect(places.value(b), window.width(), direction);
        const int overlap = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
        const bool sameLine = overlap >= std::min(ra.height(), rb.height()) / 2;
        const bool laterColumn = rb.left() >= ra.right() - 2;
        const bool backAlongLine = sameLine && rb.right() <= ra.left() + 2;
        const bool upTheScreen = rb.bottom() <= ra.top() + 2 && !laterColumn;
        EXPECT_FALSE(backAlongLine || upTheScreen)
            << where.toStdString() << ": Tab goes from " << describe(a).toStdString() << " back "
            << (backAlongLine ? "along its line" : "up the screen") << " to " << describe(b).toStdString();
    }

    // The controls Tab does not reach (but the pointer does) still show the focus when
    // given it.
    if (checks_.pictures)
        for (auto it = places.cbegin(); it != places.cend(); ++it) {
            QWidget* control = it.key();
            if (!fresh_.contains(control)
                || std::any_of(stops.begin(), stops.end(), [control](const QPointer<QWidget>& stop) { return stop == control; })
                || !uncovered(window, *control))
                continue;
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus();
            settle(window);
            const QImage without = picture(window, *control, 12);
            control->setFocus(Qt::TabFocusReason);
            settle(window);
            if (!control->hasFocus())
                continue; // it passes the keys on
            const QImage with = picture(window, *control, 12);
            control->clearFocus();
            const int changed = plainlyChangedPixels(without, with);
            const int needed = ringPixels(window, *control);
            EXPECT_GE(changed, needed) << where.toStdString() << ": " << describe(control).toStdString()
                                       << " shows no focus (" << changed << " pixels change)";
            if (changed < needed)
                keepPair(without, with, where + QStringLiteral(" focus"), *control);
        }
}

void ControlWalk::checkFaded(QWidget& window, const QString& where)
{
    for (QWidget* control : shownWidgets(window)) {
        if (!fresh_.contains(control) || !isUsableControl(control) || !uncovered(window, *control))
            continue;
        // The control enabled (with every group around it that disables it), then itself
        // disabled.
        QList<QPointer<QWidget>> disabledHere;
        for (QWidget* w = control; w && !w->isWindow(); w = w->parentWidget())
            if (w->testAttribute(Qt::WA_Disabled))
                disabledHere.append(w);
        const auto putBack = [&disabledHere, control] {
            control->setEnabled(true);
            for (const QPointer<QWidget>& w : disabledHere)
                if (w)
                    w->setEnabled(false);
        };
        for (const QPointer<QWidget>& w : disabledHere)
            w->setEnabled(true);
        settle(window);
        const QImage enabled = picture(window, *control);
        control->setEnabled(false);
        settle(window);
        const QImage disabled = picture(window, *control);
        // Its title on its own face first; where that does not show the fading (a face that
        // fades, a surface that is not of one colour), what it lays on the surface without
        // it in each state, its place kept.
        double kept = inkKept(enabled, disabled);
        if (kept > 0.8) {
            const QSizePolicy policy = control->sizePolicy();
            QSizePolicy keepingItsPlace = policy;
            keepingItsPlace.setRetainSizeWhenHidden(true);
            control->setSizePolicy(keepingItsPlace);
            control->hide();
            settle(window);
            const QImage disabledGround = picture(window, *control);
            control->setEnabled(true);
            settle(window);
            const QImage enabledGround = picture(window, *control);
            control->show();
            control->setSizePolicy(policy);
            if (const double usable = inkOver(enabled, enabledGround); usable > 0)
                kept = std::min(kept, inkOver(disabled, disabledGround) / usable);
        }
        putBack();
        settle(window);
        EXPECT_LE(kept, 0.8) << where.toStdString() << ": " << describe(control).toStdString()
                             << " looks the same disabled (" << kept << " of its ink kept)";
        EXPECT_GT(inkOver(disabled, dominantColor(disabled, disabled.rect()).rgb()), 0)
            << where.toStdString() << ": " << describe(control).toStdString() << " is gone when disabled";
        if (kept > 0.8)
            keepPair(enabled, disabled, where + QStringLiteral(" disabled"), *control);
    }
}

void ControlWalk::checkKeys(QWidget& window, const QString& where)
{
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key pushKeys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                            {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
                            {"Space", Qt::Key_Space, Qt::NoModifier}};
    QPointer<QWidget> guard(&window);
    QList<QPointer<QWidget>> buttons;
    for (QWidget* widget : shownWidgets(window))
        if (fresh_.contains(widget) && qobject_cast<QAbstractButton*>(widget) && widget->isEnabled() && takesTabFocus(widget))
            buttons.append(widget);
    for (const QPointer<QWidget>& control : buttons) {
        for (const Key& key : pushKeys) {
            if (!guard || !guard->isVisible())
                return;
            if (!control || !control->isVisible() || !control->isEnabled())
                break;
            // Check boxes and radio buttons take Space; Return is their dialog's.
            if (!isPushable(control) && key.key != Qt::Key_Space)
                continue;
            const std::string what = where.toStdString() + ": " + key.name + " on " + describe(control).toStdString();
            window.activateWindow();
            control->setFocus(Qt::TabFocusReason);
            if (QApplication::focusWidget() != control)
                break; // it passes the keys on
            // Every press is seen, and the focused button's is taken back before it
            // releases: the walk checks which button a key presses without its effect.
            QList<QPointer<QObject>> pressed;
            std::vector<QMetaObject::Connection> connections;
            for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
                connections.push_back(QObject::connect(button, &QAbstractButton::pressed, button, [button, &pressed, control] {
                    pressed.append(button);
                    if (button == control)
                        button->setDown(false);
                }));
            {
                KeyTrail trail;
                // What a wrong press opens is closed again.
                Watch closing(*watcher_, [](QWidget*) {});
                QTest::keyClick(control, key.key, key.modifiers);
                QCoreApplication::processEvents();
                EXPECT_EQ(trail.othersOffered(control, key.key), QStringList()) << what << ": the key went on past it";
            }
            for (const QMetaObject::Connection& connection : connections)
                QObject::disconnect(connection);
            QStringList others;
            int itself = 0;
            for (const QPointer<QObject>& button : pressed)
                if (button == control)
                    ++itself;
                else if (button)
                    others.append(describe(static_cast<QWidget*>(button.data())));
            EXPECT_EQ(itself, 1) << what << ": it was not pressed";
            EXPECT_EQ(others, QStringList()) << what << ": it pressed another button";
            if (guard && guard->isVisible())
                settle(*guard);
        }
    }
}

void ControlWalk::checkOpened(QWidget& opened, QWidget& opener, const QString& where)
{
    const std::string what = where.toStdString() + ": " + describe(&opened).toStdString();
    QPointer<QWidget> window(&opened);
    if (isPopup(&opened)) {
        EXPECT_TRUE(waitUntil([&window] { return !window || QApplication::activePopupWidget() == window; }, 3000))
            << what << " opened without the keyboard";
        return;
    }
    QWidget* openerWindow = opener.window();
    const bool ofItsOwn = opened.windowType() == Qt::Window && !opened.parentWidget();
    if (!ofItsOwn) {
        bool above = false;
        for (QWindow* parent = opened.windowHandle() ? opened.windowHandle()->transientParent() : nullptr; parent;
             parent = parent->transientParent())
            above = above || parent == openerWindow->windowHandle();
        EXPECT_TRUE(above) << what << " does not belong to the window it was opened from, so it may open under it";
        if (openerWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            EXPECT_TRUE(opened.windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                << what << " is not kept above the others as its opener is, so it opens under it";
        }
    }
    if (ofItsOwn || opened.windowType() == Qt::Dialog) {
        EXPECT_TRUE(waitUntil([&window] { return !window || QGuiApplication::focusWindow() == window->windowHandle(); }, 3000))
            << what << " opened without the keyboard";
    }
}

void ControlWalk::checkKeyboardBack(QWidget& opener, const QString& where)
{
    QWidget* window = opener.window();
    EXPECT_TRUE(waitUntil([window] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 3000))
        << where.toStdString() << ": the keyboard did not go back to the window the dialog came from";
}

void ControlWalk::closeStrayWindows()
{
    for (int round = 0; round < 4; ++round) {
        QList<QWidget*> open;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && (qobject_cast<QDialog*>(window) || isPopup(window)))
                open.append(window);
        if (open.isEmpty())
            return;
        for (QWidget* window : open)
            closeWindow(window);
    }
}

void ControlWalk::keepPicture(QWidget& window, const QString& where) const
{
    if (snapshotFolder_.isEmpty())
        return;
    QDir().mkpath(snapshotFolder_);
    QString name = where;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    window.grab().save(QDir(snapshotFolder_).filePath(name.left(150) + QStringLiteral(".png")));
}

void ControlWalk::keepPair(const QImage& a, const QImage& b, const QString& where, const QWidget& control) const
{
    if (snapshotFolder_.isEmpty())
        return;
    const QImage both = sideBySide(a, b);
    QString name = QStringLiteral("fault-%1-%2").arg(where, control.objectName());
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    QDir().mkpath(snapshotFolder_);
    both.save(QDir(snapshotFolder_).filePath(name.left(150) + QStringLiteral(".png")));
}

std::vector<ControlWalk::Screen> ControlWalk::screens() const
{
    std::vector<Screen> found;
    for (const auto& state : states_)
        found.push_back({state->name, state->ownWindow, state->controls});
    return found;
}

QString ControlWalk::coverage() const
{
    QString text;
    int windows = 0;
    int controls = 0;
    for (const auto& state : states_) {
        windows += state->ownWindow;
        controls += state->controls;
        text += QStringLiteral("  %1%2: %3 controls\n")
                    .arg(state->name, state->ownWindow ? QStringLiteral(" [window]") : QString())
                    .arg(state->controls);
    }
    return QStringLiteral("%1 screens (%2 windows of their own), %3 controls\n")
               .arg(states_.size())
               .arg(windows + static_cast<int>(roots_.size()))
               .arg(controls)
           + text;
}

} // namespace kelmar::testing
