#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace kelmar::testing {

// A stand-in for the XDG desktop portal's Settings interface on the session bus (the
// tests run under dbus-run-session, so that is a private bus): answers Read for the
// colour scheme and the animation setting and announces changes with SettingChanged,
// exactly as the real portal does. It uses a connection of its own, so the code under
// test talks to it through the bus.
class FakeDesktopPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    FakeDesktopPortal();
    ~FakeDesktopPortal() override;

    // False when there is no session bus or the portal's name is taken.
    bool isRegistered() const { return registered_; }
    QString failure() const { return failure_; }

    // 0 no preference, 1 dark, 2 light.
    void setColorScheme(uint preference);
    void setAnimationsEnabled(bool enabled);

public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key);

Q_SIGNALS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection connection_;
    bool registered_ = false;
    QString failure_;
    uint colorScheme_ = 0;
    bool animationsEnabled_ = true;
};

} // namespace kelmar::testing
