#include "app/clipboard_history_panel.h"

#include "app/clipboard_panel_geometry.h"
#include "platform/localized_text.h"

namespace kelmar {

ClipboardHistoryPanel::ClipboardHistoryPanel() : panel_(new ClipboardDetailPanel)
{
    panel_->setObjectName(QStringLiteral("clipboard-history-panel"));
    // The product's name, for the window list and assistive technology.
    panel_->setWindowTitle(KELMAR_AS_IS("Kelmar Clipboard History"));
    // It opens with the keyboard: mapped as a window that may take the focus.
    panel_->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

ClipboardHistoryPanel::~ClipboardHistoryPanel() { delete panel_; }

void ClipboardHistoryPanel::show(const QRect& anchor, const QRect& screenFrame)
{
    panel_->setFixedSize(contentSize);
    panel_->move(ClipboardPanelGeometry::panelOrigin(anchor, contentSize, screenFrame));
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

} // namespace kelmar
