/*
 * Wraps the panel's list view in a fixed-size widget and passes the panel's open and close notices
 * on to it when it is a ClipboardMenuHistoryView. Reopening is allowed only for that view kind, at
 * an unchanged content size, and when the list accepts the new height.
 */
#include "history-views/clipboard_menu_history_host.h"

#include "history-views/clipboard_menu_history_view.h"

#include <QVBoxLayout>

namespace kelmar {

ClipboardMenuHistoryHost::ClipboardMenuHistoryHost(QWidget* view, QSize preferredContentSize, QWidget* parent)
    : QWidget(parent), view_(view), preferredContentSize_(preferredContentSize)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (view_)
        layout->addWidget(view_);
    // The host keeps the size it was built for, which canOpenAgain compares against.
    setFixedSize(preferredContentSize_);
}

bool ClipboardMenuHistoryHost::canOpenAgain(QSize preferredContentSize, int historyHeight) const
{
    const auto* list = qobject_cast<const ClipboardMenuHistoryView*>(view_);
    // A null view, or a view of any other kind, is never reopened.
    return list && preferredContentSize == preferredContentSize_ && list->canOpenAgain(historyHeight);
}

void ClipboardMenuHistoryHost::panelWillOpen()
{
    if (auto* list = qobject_cast<ClipboardMenuHistoryView*>(view_))
        list->panelWillOpen();
}

void ClipboardMenuHistoryHost::panelDidClose()
{
    if (auto* list = qobject_cast<ClipboardMenuHistoryView*>(view_))
        list->panelDidClose();
}

} // namespace kelmar

#include "moc_clipboard_menu_history_host.cpp"
