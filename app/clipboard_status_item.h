#pragma once

#include <QObject>
#include <QPointer>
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
    // that speak StatusNotifierItem do not). While a click on the icon is handled, the
    // frame the click found it at.
    std::optional<QRect> buttonFrame() const;
    bool isVisible() const;

    QSystemTrayIcon* trayIcon() const { return icon_; }

Q_SIGNALS:
    // The icon was clicked.
    void clicked();
    void openFullHistoryRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retitle();
    void watchIconWindow();

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* openHistory_ = nullptr;
    QAction* quit_ = nullptr;
    // The window Qt embeds in an XEmbed tray for the icon, and the icon's frame as the
    // click being handled found it.
    QPointer<QWidget> iconWindow_;
    std::optional<QRect> clickedFrame_;
};

} // namespace kelmar
