#pragma once

#include <QObject>

namespace kelmar {

// The in-process notifications through which parts of the application that do not
// hold each other signal. One signal per notification; none carries further data.
class ClipboardNotificationCenter final : public QObject {
    Q_OBJECT

public:
    static ClipboardNotificationCenter& shared();

    static constexpr const char* showSettingsName = "KelmarClipboardShowSettings";
    static constexpr const char* showAccountName = "KelmarClipboardShowAccount";
    static constexpr const char* dockPreferenceChangedName = "KelmarClipboardDockPreferenceChanged";
    static constexpr const char* systemAppearanceChangedName = "KelmarClipboardSystemAppearanceChanged";

    // Posts the notification of that name (object only for the appearance change);
    // false for a name that is none of the four.
    bool post(const QString& name, QObject* object = nullptr);

Q_SIGNALS:
    // The Settings command: the main window opens the settings.
    void clipboardShowSettings();
    // The account footer button: the main window shows the account.
    void clipboardShowAccount();
    // "Show in Dock" changed: the application re-applies its taskbar presence.
    void clipboardDockPreferenceChanged();
    // The system appearance observer repainted; the object is the observer.
    void clipboardSystemAppearanceChanged(QObject* object);

private:
    ClipboardNotificationCenter() = default;
};

} // namespace kelmar
