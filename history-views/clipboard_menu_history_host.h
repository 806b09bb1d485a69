#pragma once

#include <QSize>
#include <QWidget>

#include <functional>

namespace kelmar {

class ClipboardModel;
struct ClipboardRecord;

// What the tray panel's list view is created with. The shell builds the view at the
// panel's first opening and keeps it between openings (see ClipboardMenuHistoryHost);
// each opening starts from a fresh state all the same.
struct ClipboardMenuHistoryViewContract {
    ClipboardModel* model = nullptr;               // the shared history store
    int historyHeight = 0;                         // height of the scrolling list area
    int popoverHeight = 0;                         // historyHeight + the panel's chrome (135)
    std::function<void()> openHistory;             // opens or re-fronts the full history window
    std::function<void(const ClipboardRecord&)> showDetail; // shows one record in the detail panel
    std::function<void()> hideDetail;              // closes the detail panel, if it is open
    std::function<void(bool)> pointerChanged;      // pointer entered (true) or left (false) the view
    std::function<void()> quit;                    // quits the whole program (its Quit command)
};

// Builds the list view for a contract.
using ClipboardMenuHistoryViewFactory = std::function<QWidget*(const ClipboardMenuHistoryViewContract&)>;

// The host of the panel's content (the "hosting controller"): holds the view and the
// size the panel takes when it shows it.
//
// The shell keeps a host between openings, so that a later opening only maps the panel:
// building the list anew would cost more than the opening itself. A closed panel's view
// forgets its state (the chooser, the copied mark, hover, pending previews, scrolling)
// and its pictures, takes no changes of the history until it opens again, and runs no
// timer. A view of another kind than ClipboardMenuHistoryView is not kept.
class ClipboardMenuHistoryHost final : public QWidget {
    Q_OBJECT

public:
    ClipboardMenuHistoryHost(QWidget* view, QSize preferredContentSize, QWidget* parent = nullptr);

    QSize preferredContentSize() const { return preferredContentSize_; }
    QWidget* view() const { return view_; }

    QSize sizeHint() const override { return preferredContentSize_; }

    // Whether this content can open again at that size: a kept view built for the same
    // list height and the interface language in use now.
    bool canOpenAgain(QSize preferredContentSize, int historyHeight) const;
    // Before the panel shows it again: brings what changed meanwhile up to date.
    void panelWillOpen();
    // The panel was closed: the view goes back to its fresh state and rests.
    void panelDidClose();

private:
    QWidget* view_;
    QSize preferredContentSize_;
};

} // namespace kelmar
