#pragma once

#include <QObject>
#include <QRect>

#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kelmar {

// The application's item in the system tray (the status item): the clipboard mark with
// the tooltip "Kelmar Clipboard History". A click on it is the button's action; the
// context menu reaches the full history and the Quit command, which on Linux are not
// otherwise reachable while no window is open.
class ClipboardStatusItem final : public QObject {
    Q_OBJECT

public:
    explicit ClipboardStatusItem(QObject* parent = nullptr);
    ~ClipboardStatusItem() override;

    // The icon's frame on the screen, when the tray tells it (XEmbed trays do; trays
    // that speak StatusNotifierItem do not).
    std::optional<QRect> buttonFrame() const;
    bool isVisible() const;

    QSystemTrayIcon* trayIcon() const { return icon_; }

Q_SIGNALS:
    // The icon was clicked.
    void clicked();
    void openFullHistoryRequested();
    void quitRequested();

private:
    void retitle();

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* openHistory_ = nullptr;
    QAction* quit_ = nullptr;
};

} // namespace kelmar
