/*
 * Stands in for the desktop portal's settings service on the session bus, over a private
 * connection of its own. The constructor exports this object's slots and signals at the portal's
 * path, then claims the portal's service name. failure_ records why either step failed, and
 * registered_ tells the destructor to undo both. Read answers the colour-scheme and animation
 * settings from stored values, and the setters change them and emit SettingChanged so that
 * listening clients update.
 */
#include "support/fake_desktop_portal.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

namespace kelmar::testing {
namespace {

const QString connectionName = QStringLiteral("kelmar-fake-desktop-portal");
const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal wraps each value in a second variant.
QDBusVariant doublyWrapped(const QVariant& value)
{
    // Read's reply holds a variant whose value is itself a variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
}

} // namespace

FakeDesktopPortal::FakeDesktopPortal()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    if (!connection_.isConnected()) {
        failure_ = QStringLiteral("There is no session bus.");
        return;
    }
    // The object is exported before the name is claimed, so a client that sees the name appear can
    // call it at once.
    if (!connection_.registerObject(objectPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        failure_ = connection_.lastError().message();
        return;
    }
    if (!connection_.registerService(serviceName)) {
        failure_ = QStringLiteral("The portal's name is taken: ") + connection_.lastError().message();
        // When the name cannot be claimed, the object is unexported so nothing stays on the
        // connection.
        connection_.unregisterObject(objectPath);
        return;
    }
    registered_ = true;
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    if (registered_) {
        connection_.unregisterService(serviceName);
        connection_.unregisterObject(objectPath);
    }
    // The named connection is closed whether or not registration succeeded.
    QDBusConnection::disconnectFromBus(connectionName);
}

void FakeDesktopPortal::setColorScheme(uint preference)
{
    colorScheme_ = preference;
    // SettingChanged carries the value wrapped only once, unlike Read.
    Q_EMIT SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                          QDBusVariant(QVariant::fromValue(preference)));
}

void FakeDesktopPortal::setAnimationsEnabled(bool enabled)
{
    animationsEnabled_ = enabled;
    Q_EMIT SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                          QDBusVariant(QVariant(enabled)));
}

QDBusVariant FakeDesktopPortal::Read(const QString& nameSpace, const QString& key)
{
    if (nameSpace == u"org.freedesktop.appearance" && key == u"color-scheme")
        return doublyWrapped(QVariant::fromValue(colorScheme_));
    if (nameSpace == u"org.gnome.desktop.interface" && key == u"enable-animations")
        return doublyWrapped(QVariant(animationsEnabled_));
    // Any other namespace or key gets a D-Bus error reply; once an error reply has been sent, the
    // empty return value is not sent.
    sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
    return {};
}

} // namespace kelmar::testing

#include "moc_fake_desktop_portal.cpp"
