/*
 * Keeps one process-wide observer that, once started, turns each desktop colour-scheme change into
 * a refresh queued on the event loop. A refresh does anything only while the stored theme mode
 * resolves to the native system appearance. It clears any forced scheme on the registered windows
 * and takes the scheme of the first live window, or the desktop's when none is registered. It then
 * fills each window's background with the native palette's colour for that scheme and posts the
 * system-appearance-changed notification, with the observer as sender.
 */
#include "appearance/clipboard_system_appearance_observer.h"

#include "appearance/clipboard_native_appearance.h"
#include "appearance/clipboard_native_palette.h"
#include "appearance/clipboard_notification_center.h"
#include "appearance/clipboard_window_appearance.h"
#include "platform/desktop_appearance.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QPalette>

namespace kelmar {

ClipboardSystemAppearanceObserver& ClipboardSystemAppearanceObserver::shared()
{
    // Lives for the whole process.
    static auto* observer = new ClipboardSystemAppearanceObserver(DesktopAppearance::shared());
    return *observer;
}

ClipboardSystemAppearanceObserver::ClipboardSystemAppearanceObserver(DesktopAppearance& desktop, QObject* parent)
    : QObject(parent), desktop_(desktop)
{
}

void ClipboardSystemAppearanceObserver::addWindow(QWidget* window)
{
    if (!window)
        return;
    // Destroyed windows are pruned on each registration, so dead entries do not pile up, and a
    // window already held is not added twice.
    windows_.removeIf([](const QPointer<QWidget>& entry) { return entry.isNull(); });
    for (const auto& entry : windows_)
        if (entry == window)
            return;
    windows_.append(window);
}

QList<QWidget*> ClipboardSystemAppearanceObserver::windows() const
{
    QList<QWidget*> alive;
    for (const auto& entry : windows_)
        if (entry)
            alive.append(entry.data());
    return alive;
}

void ClipboardSystemAppearanceObserver::start()
{
    if (started_)
        return;
    started_ = true;
    // Each change only schedules a refresh, and the observer is the connection's context, so the
    // connection ends with it.
    connect(&desktop_, &DesktopAppearance::colorSchemeChanged, this, [this] { scheduleRefresh(); });
    // The initial report.
    scheduleRefresh();
}

void ClipboardSystemAppearanceObserver::scheduleRefresh()
{
    // The guard lets a refresh queued before the observer is destroyed skip itself instead of
    // touching a dead object.
    QPointer<ClipboardSystemAppearanceObserver> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->refreshIfUsingSystemAppearance();
        },
        Qt::QueuedConnection);
}

void ClipboardSystemAppearanceObserver::refreshIfUsingSystemAppearance()
{
    // A call made while a refresh is still in progress returns at once.
    if (isRefreshing_)
        return;
    const QString mode = Settings::read(UserDefaults::standard(), Settings::themeMode);
    if (ClipboardNativeAppearance::resolve(mode) != ClipboardNativeAppearance::system)
        return;
    isRefreshing_ = true;

    const QList<QWidget*> registered = windows();
    for (QWidget* window : registered)
        ClipboardWindowAppearance::clearForcedScheme(window);
    resolvedScheme_ = registered.isEmpty() ? desktop_.colorScheme()
                                           : ClipboardWindowAppearance::effectiveScheme(registered.first(), desktop_);

    const QColor background =
        ClipboardNativePalette::resolve(ClipboardNativeAppearance::system, resolvedScheme_).background;
    for (QWidget* window : registered) {
        // A translucent window would not show the filled background, so translucency is switched
        // off before autofill is turned on.
        if (window->testAttribute(Qt::WA_TranslucentBackground))
            window->setAttribute(Qt::WA_TranslucentBackground, false);
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, background);
        window->setPalette(palette);
    }

    isRefreshing_ = false;
    // The notification is posted after the flag is cleared, so a listener may start another
    // refresh from inside it.
    ClipboardNotificationCenter::shared().post(QString::fromLatin1(ClipboardNotificationCenter::systemAppearanceChangedName),
                                               this);
}

} // namespace kelmar

#include "moc_clipboard_system_appearance_observer.cpp"
