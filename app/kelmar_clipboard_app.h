#pragma once

#include "app/clipboard_app_delegate.h"
#include "app/clipboard_app_services.h"
#include "app/clipboard_launch_options.h"

#include <QObject>
#include <QString>

namespace kelmar {

class ClipboardMainWindow;
struct SingleInstanceMessage;

// The application: keeps the interface language, owns the application delegate and the
// main window group ("clipboard-history"), and runs the launch.
class KelmarClipboardApp final : public QObject {
    Q_OBJECT

public:
    KelmarClipboardApp(ClipboardAppServices services, ClipboardLaunchOptions options, QObject* parent = nullptr);

    // The interface language code ("clipboard.language", "en" when none is stored).
    QString languageCode() const;
    ClipboardAppDelegate& appDelegate() { return delegate_; }

    // Runs the launch: the delegate's two launch steps, the window group's first window
    // (not for a background start) and the URLs the program was started with.
    void launch();

    // Opens a new window of the main window group.
    ClipboardMainWindow* openWindowGroupWindow();

    // A request of a second start of the program.
    void handle(const SingleInstanceMessage& message);

private:
    ClipboardLaunchOptions options_;
    ClipboardAppDelegate delegate_;
};

} // namespace kelmar
