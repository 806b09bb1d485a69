#pragma once

class QAction;
class QMessageBox;
class QToolButton;
class QWidget;

namespace kelmar {

class ClipboardModel;

// The RECENT header's "History actions" button: the ellipsis symbol (drawn by the
// caller), no menu arrow, and a menu holding `clearAll`. It takes its colours from its
// window like any other button and looks at rest again once its menu closes, also when
// the chosen action opened a modal dialog while the pointer was over it.
QToolButton* makeHistoryActionsButton(QAction* clearAll, QWidget* parent);

// The "Clear All…" confirmation: a warning with the destructive "Clear All", which
// calls the model's clearAll(), and "Cancel". Return and Escape both answer Cancel, so
// the history is only cleared by choosing "Clear All" itself.
QMessageBox* makeClearAllConfirmation(ClipboardModel& model, QWidget* parent);

} // namespace kelmar
