#pragma once

#include <QList>
#include <QMainWindow>
#include <QSize>

#include <functional>

class QAction;
class QMenu;

namespace kelmar {

// A main window of the application: titled "Kelmar Clipboard History", 1190 x 750 at
// first, with the application's commands in its menu bar (Settings, Continue in
// System Tray, Quit; Full Screen while allowed) and the main window's root view as its
// content. It takes the interface
// language's locale and layout direction, and its commands follow a language change at
// once. Closing it deletes it; `willClose` is sent first.
class ClipboardMainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // The title main windows carry, shown as it stands (the product's name).
    static constexpr const char* title = "Kelmar Clipboard History";
    static constexpr const char* identifier = "clipboard-history";
    static constexpr int defaultWidth = 1190;
    static constexpr int defaultHeight = 750;

    // Builds the root view of a main window.
    using ContentFactory = std::function<QWidget*()>;

    explicit ClipboardMainWindow(const ContentFactory& contentFactory, QWidget* parent = nullptr);

    // Every main window that exists.
    static QList<ClipboardMainWindow*> all();

    // Drops the root view (its state and images are released); the window stays.
    void dropContent();
    // Moves the window to the centre of the main screen's visible frame.
    void centreOnMainScreen();

    QAction* settingsAction() const { return settings_; }
    QAction* continueInMenuBarAction() const { return continueInMenuBar_; }
    QAction* quitAction() const { return quit_; }
    // "Full Screen" in the Window menu (F11): the menu is in the menu bar, and the command
    // enabled, only while full screen is allowed.
    QAction* fullScreenAction() const { return fullScreen_; }
    // Offers the full-screen command or takes it away (leaving full screen first).
    void setFullScreenAllowed(bool allowed);

Q_SIGNALS:
    // The window is about to close.
    void willClose(kelmar::ClipboardMainWindow* window);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLanguage();

    QMenu* fileMenu_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* continueInMenuBar_ = nullptr;
    QAction* quit_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QAction* fullScreen_ = nullptr;
};

// Until the main window's root view exists, main windows show this stand-in.
QWidget* makePlaceholderMainContent();

} // namespace kelmar
