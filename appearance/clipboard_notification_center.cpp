/*
 * Keeps one hub for the whole process and turns a posted name into its signal, so a sender needs
 * only the name string and not the receiver.
 */
#include "appearance/clipboard_notification_center.h"

namespace kelmar {

ClipboardNotificationCenter& ClipboardNotificationCenter::shared()
{
    // Lives for the whole process.
    static auto* center = new ClipboardNotificationCenter;
    return *center;
}

bool ClipboardNotificationCenter::post(const QString& name, QObject* object)
{
    // Names must match exactly, case included. Only the appearance change passes the object on;
    // the other three ignore it.
    if (name == QLatin1String(showSettingsName))
        Q_EMIT clipboardShowSettings();
    else if (name == QLatin1String(showAccountName))
        Q_EMIT clipboardShowAccount();
    else if (name == QLatin1String(dockPreferenceChangedName))
        Q_EMIT clipboardDockPreferenceChanged();
    else if (name == QLatin1String(systemAppearanceChangedName))
        Q_EMIT clipboardSystemAppearanceChanged(object);
    else
        return false;
    // True only when one of the four signals was emitted.
    return true;
}

} // namespace kelmar

#include "moc_clipboard_notification_center.cpp"
