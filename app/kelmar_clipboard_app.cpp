/*
 * Starts the application and forwards requests from later starts to the application delegate,
 * which does the work; the kept launch options decide whether a window opens.
 */
#include "app/kelmar_clipboard_app.h"

#include "app/clipboard_main_window.h"
#include "translations/clipboard_language.h"
#include "platform/single_instance_message.h"

namespace kelmar {

// options_ is declared before delegate_, so it copies options before the delegate takes them by
// move; reordering those members would copy a moved-from value.
KelmarClipboardApp::KelmarClipboardApp(ClipboardAppServices services, ClipboardLaunchOptions options, QObject* parent)
    : QObject(parent), options_(options), delegate_(std::move(services), std::move(options))
{
}

QString KelmarClipboardApp::languageCode() const { return ClipboardLanguage::storedCode(); }

void KelmarClipboardApp::launch()
{
    // Both delegate steps run before any window or URL is handled, so those find the application
    // set up.
    delegate_.applicationWillFinishLaunching();
    delegate_.applicationDidFinishLaunching();
    // A background start shows no window at all (the window group's first window would
    // only be closed again at once).
    if (!options_.backgroundLaunch)
        openWindowGroupWindow();
    if (!options_.urls.isEmpty())
        delegate_.openURLs(options_.urls);
}

ClipboardMainWindow* KelmarClipboardApp::openWindowGroupWindow()
{
    ClipboardMainWindow* window = delegate_.makeMainWindow();
    window->centreOnMainScreen();
    window->show();
    return window;
}

void KelmarClipboardApp::handle(const SingleInstanceMessage& message)
{
    switch (message.verb) {
    case SingleInstanceMessage::Verb::activate:
        delegate_.activateForSecondStart();
        break;
    case SingleInstanceMessage::Verb::open:
        delegate_.openURLs(message.urls);
        break;
    }
}

} // namespace kelmar

#include "moc_kelmar_clipboard_app.cpp"
