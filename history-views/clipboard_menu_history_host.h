#pragma once

#include <QSize>
#include <QWidget>

#include <functional>

namespace kelmar {

class ClipboardModel;
struct ClipboardRecord;

// What the tray panel's list view is created with. The shell builds a new view with a
// fresh contract each time the panel opens, so the list always starts fresh.
struct ClipboardMenuHistoryViewContract {
    ClipboardModel* model = nullptr;               // the shared history store
    int historyHeight = 0;                         // height of the scrolling list area
    int popoverHeight = 0;                         // historyHeight + the panel's chrome (135)
    std::function<void()> openHistory;             // opens or re-fronts the full history window
    std::function<void(const ClipboardRecord&)> showDetail; // shows one record in the detail panel
    std::function<void(bool)> pointerChanged;      // pointer entered (true) or left (false) the view
    std::function<void()> quit;                    // quits the whole program (its Quit command)
};

// Builds the list view for a contract.
using ClipboardMenuHistoryViewFactory = std::function<QWidget*(const ClipboardMenuHistoryViewContract&)>;

// The host of the panel's content (the "hosting controller"): holds the view and the
// size the panel takes when it shows it.
class ClipboardMenuHistoryHost final : public QWidget {
    Q_OBJECT

public:
    ClipboardMenuHistoryHost(QWidget* view, QSize preferredContentSize, QWidget* parent = nullptr);

    QSize preferredContentSize() const { return preferredContentSize_; }
    QWidget* view() const { return view_; }

    QSize sizeHint() const override { return preferredContentSize_; }

private:
    QWidget* view_;
    QSize preferredContentSize_;
};

} // namespace kelmar
