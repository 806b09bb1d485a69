#include "app/clipboard_window_configuration.h"

#include "app/clipboard_main_window.h"

#include "appearance/clipboard_native_appearance.h"
#include "appearance/clipboard_native_palette.h"
#include "appearance/clipboard_system_appearance_observer.h"
#include "appearance/clipboard_window_appearance.h"
#include "platform/desktop_appearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace kelmar {

ClipboardWindowConfiguration::ClipboardWindowConfiguration(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clipboard-window-configuration"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
    watchWindow();
}

QSize ClipboardWindowConfiguration::firstContentSize(const QRect& visibleFrame)
{
    return {std::min(visibleFrame.width() - 80, 1190), std::min(visibleFrame.height() - 80, 750)};
}

void ClipboardWindowConfiguration::update(bool allowFullScreen, const QString& themeMode, ColorScheme systemScheme)
{
    allowFullScreen_ = allowFullScreen;
    themeMode_ = themeMode;
    systemScheme_ = systemScheme;
    configure();
}

bool ClipboardWindowConfiguration::event(QEvent* event)
{
    // Placed in a (new) window: configure it, and again when it is first shown, because
    // whoever made the window may size it after its content is built.
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
        configure();
    }
    return QWidget::event(event);
}

bool ClipboardWindowConfiguration::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Show)
        configure();
    return QWidget::eventFilter(watched, event);
}

void ClipboardWindowConfiguration::watchWindow()
{
    QWidget* host = window();
    if (host == this || host == watchedWindow_)
        return;
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_ = host;
    host->installEventFilter(this);
}

void ClipboardWindowConfiguration::configure()
{
    QWidget* host = window();
    if (host == this || !host->isWindow())
        return;
    watchWindow();
    applyBackground(host);
    // The first size waits until the window is shown, so it replaces whatever size the
    // window was made with.
    if (host->isVisible())
        applyFirstSize(host);
    applyFullScreen(host);
}

void ClipboardWindowConfiguration::applyBackground(QWidget* host)
{
    const std::optional<ClipboardNativeAppearance> look = ClipboardNativeAppearance::resolve(themeMode_);
    if (!look) {
        // A curated or custom theme: the themed content draws the whole backdrop. What
        // the window shows around it (its menu bar) takes the theme's colours, as a
        // window without a compositor cannot be see-through.
        host->setAutoFillBackground(false);
        QPalette palette = host->palette();
        takeContentColors(palette);
        if (const QWidget* content = parentWidget())
            palette.setColor(QPalette::Window, content->palette().color(QPalette::Window));
        host->setPalette(palette);
        return;
    }
    ColorScheme scheme = systemScheme_;
    if (*look == ClipboardNativeAppearance::system) {
        auto& observer = ClipboardSystemAppearanceObserver::shared();
        observer.addWindow(host);
        observer.start();
        observer.refreshIfUsingSystemAppearance();
        scheme = ClipboardWindowAppearance::effectiveScheme(host, DesktopAppearance::shared());
    }
    host->setAttribute(Qt::WA_TranslucentBackground, false);
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    takeContentColors(palette);
    palette.setColor(QPalette::Window, ClipboardNativePalette::resolve(*look, scheme).background);
    host->setPalette(palette);
}

void ClipboardWindowConfiguration::takeContentColors(QPalette& palette) const
{
    // The window's own parts (its menu bar) draw their texts in the content's colours.
    const QWidget* content = parentWidget();
    if (!content)
        return;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Button,
                                QPalette::Base, QPalette::PlaceholderText, QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(group, role, content->palette().color(group, role));
}

void ClipboardWindowConfiguration::applyFirstSize(QWidget* host)
{
    if (configuredWindow_ == host)
        return;
    configuredWindow_ = host;
    QScreen* screen = host->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->availableGeometry() : fallbackFrame;
    host->resize(firstContentSize(frame));
    // Centred on the visible frame, frame decorations included where they are known.
    const QSize outer = host->frameGeometry().size().expandedTo(host->size());
    host->move(frame.x() + (frame.width() - outer.width()) / 2, frame.y() + (frame.height() - outer.height()) / 2);
}

void ClipboardWindowConfiguration::applyFullScreen(QWidget* host)
{
    if (!allowFullScreen_ && host->isFullScreen())
        host->showNormal();
    // A main window offers the command (and F11) that enters and leaves full screen.
    if (auto* mainWindow = qobject_cast<ClipboardMainWindow*>(host))
        mainWindow->setFullScreenAllowed(allowFullScreen_);
    // The maximise button stands in for the zoom button: present exactly while the window
    // may fill the screen. Flags change only when they differ.
    Qt::WindowFlags flags = host->windowFlags();
    Qt::WindowFlags wanted = flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                             | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    wanted.setFlag(Qt::WindowMaximizeButtonHint, allowFullScreen_);
    wanted.setFlag(Qt::WindowFullscreenButtonHint, allowFullScreen_);
    if (wanted == flags)
        return;
    // A shown window is told its new buttons as it stands. Setting its flags anew hides
    // it and shows it again with its content where its frame was: under a window
    // manager's title bar it jumped by the bar's height at every change.
    if (host->isVisible() && host->windowHandle()) {
        host->overrideWindowFlags(wanted);
        host->windowHandle()->setFlags(wanted);
        return;
    }
    host->setWindowFlags(wanted);
}

} // namespace kelmar

#include "moc_clipboard_window_configuration.cpp"
