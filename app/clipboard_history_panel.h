#pragma once

#include "app/clipboard_detail_panel.h"

#include <QRect>
#include <QSize>

#include <functional>

namespace kelmar {

// The tray panel: one panel window, created at launch and reused for every opening,
// the size it takes when shown, and what runs each time it is closed.
class ClipboardHistoryPanel final {
public:
    ClipboardHistoryPanel();
    ~ClipboardHistoryPanel();
    ClipboardHistoryPanel(const ClipboardHistoryPanel&) = delete;
    ClipboardHistoryPanel& operator=(const ClipboardHistoryPanel&) = delete;

    ClipboardDetailPanel* panel() const { return panel_; }

    // Run each time the panel is closed through the delegate's closeLinkedPanels().
    std::function<void()> onClose;
    // The size the panel takes when shown, from its content's preferred size.
    QSize contentSize;

    // Opens the panel at `contentSize` next to the anchor (the tray icon's frame, or a
    // point), kept within the screen's visible frame, above every ordinary window, and
    // gives it the keyboard: the user opens it to type into it (its content puts the
    // focus in its search field).
    void show(const QRect& anchor, const QRect& screenFrame);

private:
    ClipboardDetailPanel* panel_;
};

} // namespace kelmar
