/*
 * Mirrors the desktop's light/dark preference and animation switch into one object whose getters
 * only return cached fields. The constructor records the palette's scheme, filters application
 * events for palette changes, subscribes to the portal's SettingChanged signal and sends two
 * asynchronous Read calls. Replies and signals both end in applySetting, which unwraps the value
 * and routes it by namespace and key. setPortalScheme and setReducesMotion emit their signals only
 * when the reported value actually changes. While the portal states no preference, the scheme
 * follows the palette and is recomputed on each palette change.
 */
#include "platform/desktop_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace kelmar {
namespace {

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps values in one or two variants; returns the innermost value.
QVariant unwrapped(QVariant value)
{
    // Only a value that really is a QDBusVariant is peeled, one layer per pass, so the loop stops
    // at the first plain value.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus))
{
    // Set before any portal answer, so colorScheme() has a value from the start and
    // setPortalScheme has a baseline to compare against.
    reportedScheme_ = paletteScheme();
    if (qApp)
        qApp->installEventFilter(this);
    // A disconnected bus leaves the fallbacks in force: the palette's scheme and animations
    // counted as enabled.
    if (!bus_.isConnected())
        return;
    // Subscribing before the reads go out means a change made while a reply is pending still
    // arrives.
    bus_.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                 QString::fromLatin1(settingsInterface), QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    requestSetting(appearanceNamespace, colorSchemeKey);
    requestSetting(interfaceNamespace, animationsKey);
}

DesktopAppearance::~DesktopAppearance() = default;

DesktopAppearance& DesktopAppearance::shared()
{
    // Lives for the whole process, like the desktop it mirrors.
    static auto* instance = new DesktopAppearance(QDBusConnection::sessionBus());
    return *instance;
}

ColorScheme DesktopAppearance::colorScheme() const
{
    return reportedScheme_;
}

bool DesktopAppearance::reducesMotion() const
{
    return reducesMotion_;
}

void DesktopAppearance::requestSetting(const QString& nameSpace, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                                       QString::fromLatin1(settingsInterface), QStringLiteral("Read"));
    call << nameSpace << key;
    // The timeout is 3000 milliseconds; the watcher is parented to this object, so a pending call
    // goes away with it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000), this);
    // nameSpace and key are captured by value because the reply does not carry them; it is then
    // routed exactly as a SettingChanged signal would be.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, nameSpace, key](QDBusPendingCallWatcher* finished) {
        // deleteLater rather than delete, since the watcher is still emitting this signal.
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // No portal, or a portal without this setting: the fallbacks stay in force.
        if (reply.isError())
            return;
        applySetting(nameSpace, key, reply.argumentAt(0));
    });
}

void DesktopAppearance::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // A message of any other shape is ignored rather than misread.
    if (arguments.size() != 3)
        return;
    applySetting(arguments.at(0).toString(), arguments.at(1).toString(), arguments.at(2));
}

void DesktopAppearance::applySetting(const QString& nameSpace, const QString& key, const QVariant& wrapped)
{
    const QVariant value = unwrapped(wrapped);
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        bool ok = false;
        const uint preference = value.toUInt(&ok);
        // 1 asks for dark, 2 for light, 0 (or anything else) states no preference.
        if (ok && preference == 1)
            setPortalScheme(ColorScheme::dark);
        else if (ok && preference == 2)
            setPortalScheme(ColorScheme::light);
        else
            setPortalScheme(std::nullopt);
    } else if (nameSpace == interfaceNamespace && key == animationsKey) {
        // Only a real boolean counts; anything else leaves the current setting. enable-animations
        // true gives reducesMotion false.
        if (value.userType() == QMetaType::Bool)
            setReducesMotion(!value.toBool());
    }
}

void DesktopAppearance::setPortalScheme(std::optional<ColorScheme> scheme)
{
    portalScheme_ = scheme;
    const ColorScheme next = scheme.value_or(paletteScheme());
    // An unchanged value emits nothing, so repeated reads or signals stay silent.
    if (next == reportedScheme_)
        return;
    reportedScheme_ = next;
    Q_EMIT colorSchemeChanged(next);
}

void DesktopAppearance::setReducesMotion(bool reduces)
{
    if (reduces == reducesMotion_)
        return;
    reducesMotion_ = reduces;
    Q_EMIT reducesMotionChanged(reduces);
}

ColorScheme DesktopAppearance::paletteScheme() const
{
    if (!qApp)
        return ColorScheme::light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // A window colour of lightness 0.3 reports dark; exactly 0.5 reports light.
    return window.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

void DesktopAppearance::paletteMayHaveChanged()
{
    // A stated portal preference wins over the palette, so palette changes are ignored until the
    // portal drops it.
    if (portalScheme_)
        return;
    setPortalScheme(std::nullopt);
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        paletteMayHaveChanged();
    // The event is never consumed; the filter only observes.
    return QObject::eventFilter(watched, event);
}

bool desktopReducesMotion()
{
    return DesktopAppearance::shared().reducesMotion();
}

} // namespace kelmar

// The meta-object code is compiled with this file rather than with the rest of the
// folder's, so programs that use only the QtCore classes here (the watchdog) do not link QtGui.
#include "moc_desktop_appearance.cpp"
