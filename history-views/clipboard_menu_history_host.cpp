#include "history-views/clipboard_menu_history_host.h"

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
    setFixedSize(preferredContentSize_);
}

} // namespace kelmar

#include "moc_clipboard_menu_history_host.cpp"
