/*
 * Claims the Secret Service name on a connection of its own and receives, through handleMessage,
 * every method called on any object path under the service path. Calls are recorded and then
 * dispatched by interface and member. libsecret's path runs OpenSession (plain only), SearchItems
 * (the one locked item or nothing), then Unlock or CreateCollection, each handing back the
 * prompt's path, and finally Prompt. Unlock and CreateCollection set promptMakesKeyring_, which
 * the later Prompt call reads to choose the type of its Completed result, so the prompt must come
 * after one of them.
 */
#include "support/fake_secret_service.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>

namespace kelmar::testing {
namespace {

const QString fakeSecretConnectionName = QStringLiteral("kelmar-fake-secret-service");
const QString fakeSecretServiceName = QStringLiteral("org.freedesktop.secrets");
const QString fakeSecretServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString fakeSecretServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString fakeSecretItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString fakeSecretPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString fakeSecretPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString fakeSecretItemPath = QStringLiteral("/org/freedesktop/secrets/collection/login/1");
const QString fakeSecretSessionPath = QStringLiteral("/org/freedesktop/secrets/session/1");
const QString fakeSecretPromptPath = QStringLiteral("/org/freedesktop/secrets/prompt/1");

const QString fakeSecretHistoryKeyService = QStringLiteral("com.kelmar.clipboard.history-encryption");

using FakeSecretAttributes = QMap<QString, QString>;

} // namespace

FakeSecretService::FakeSecretService(Prompt prompt, Keyring keyring)
    // By the address in force now: Qt keeps the session bus's address from its first use.
    : connection_(QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                fakeSecretConnectionName)),
      prompt_(prompt),
      keyring_(keyring)
{
    // Registering these types lets the attribute map and path lists marshal as D-Bus a{ss} and ao,
    // and lets qdbus_cast read the SearchItems argument.
    qDBusRegisterMetaType<FakeSecretAttributes>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    if (!connection_.isConnected()) {
        failure_ = QStringLiteral("There is no session bus.");
        return;
    }
    // SubPath delivers messages for every path below the service path, so the item, session and
    // prompt paths all reach handleMessage.
    if (!connection_.registerVirtualObject(fakeSecretServicePath, this, QDBusConnection::SubPath)) {
        failure_ = connection_.lastError().message();
        return;
    }
    // On a name conflict the object is taken off again, and registered_ stays false, so the
    // destructor unregisters nothing.
    if (!connection_.registerService(fakeSecretServiceName)) {
        failure_ = QStringLiteral("The Secret Service's name is taken: ") + connection_.lastError().message();
        connection_.unregisterObject(fakeSecretServicePath);
        return;
    }
    registered_ = true;
}

FakeSecretService::~FakeSecretService()
{
    if (registered_) {
        connection_.unregisterService(fakeSecretServiceName);
        connection_.unregisterObject(fakeSecretServicePath, QDBusConnection::UnregisterTree);
    }
    // Called whether or not registration succeeded, since the named connection exists in either
    // case.
    QDBusConnection::disconnectFromBus(fakeSecretConnectionName);
}

QString FakeSecretService::introspect(const QString& /*path*/) const
{
    return {};
}

bool FakeSecretService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    // Recorded before dispatch, so unsupported calls show up in calls() too.
    calls_.append(message.interface() + QLatin1Char('.') + member);
    const auto reply = [&](const QList<QVariant>& arguments) {
        return connection.send(message.createReply(arguments));
    };

    if (message.interface() == fakeSecretPropertiesInterface && member == QLatin1String("GetAll")) {
        QVariantMap properties;
        // Only the key item's path gets properties; any other path answers an empty map.
        if (message.path() == fakeSecretItemPath) {
            properties.insert(QStringLiteral("Locked"), true);
            properties.insert(QStringLiteral("Label"), QStringLiteral("Kelmar Clipboard"));
            properties.insert(QStringLiteral("Created"), QVariant::fromValue(quint64(0)));
            properties.insert(QStringLiteral("Modified"), QVariant::fromValue(quint64(0)));
            FakeSecretAttributes attributes{{QStringLiteral("service"), fakeSecretHistoryKeyService},
                                  {QStringLiteral("account"), QStringLiteral("master-key-v1")}};
            properties.insert(QStringLiteral("Attributes"), QVariant::fromValue(attributes));
        }
        return reply({properties});
    }
    if (message.interface() == fakeSecretServiceInterface && member == QLatin1String("OpenSession")) {
        // Only the plain session: libsecret then falls back to it.
        if (message.arguments().value(0).toString() != QLatin1String("plain"))
            return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                            QStringLiteral("Only plain sessions")));
        // The plain algorithm has no output, so an empty string variant comes back with the
        // session's path.
        return reply({QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(fakeSecretSessionPath))});
    }
    if (message.interface() == fakeSecretServiceInterface && member == QLatin1String("SearchItems")) {
        // The history's key is the one item, and it is locked; nothing else is found.
        const auto attributes = qdbus_cast<FakeSecretAttributes>(message.arguments().value(0));
        QList<QDBusObjectPath> locked;
        // With Keyring::none nothing is found; the unlocked list is empty in every case.
        if (keyring_ == Keyring::locked && attributes.value(QStringLiteral("service")) == fakeSecretHistoryKeyService)
            locked.append(QDBusObjectPath(fakeSecretItemPath));
        return reply({QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(locked)});
    }
    if (message.interface() == fakeSecretServiceInterface && member == QLatin1String("Unlock")) {
        promptMakesKeyring_ = false;
        // An empty unlocked list plus a prompt path tells the caller that unlocking needs the
        // prompt.
        return reply({QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QDBusObjectPath(fakeSecretPromptPath))});
    }
    // "/" as the collection path means no collection has that alias.
    if (message.interface() == fakeSecretServiceInterface && member == QLatin1String("ReadAlias"))
        return reply({QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    if (message.interface() == fakeSecretServiceInterface && member == QLatin1String("CreateCollection")) {
        promptMakesKeyring_ = true;
        // "/" as the new collection means none yet; the prompt path says making it needs a prompt.
        return reply({QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))), QVariant::fromValue(QDBusObjectPath(fakeSecretPromptPath))});
    }
    if (message.interface() == fakeSecretPromptInterface && member == QLatin1String("Prompt")) {
        ++promptsShown_;
        // The reply goes out before any Completed signal; with Prompt::neverAnswered no signal
        // follows at all.
        const bool sent = reply({});
        if (prompt_ == Prompt::cancelled) {
            QDBusMessage completed = QDBusMessage::createSignal(fakeSecretPromptPath, fakeSecretPromptInterface, QStringLiteral("Completed"));
            // Dismissed, with a result of the type asked for: no keyring made, or no object unlocked.
            const QVariant result = promptMakesKeyring_ ? QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
                                                        : QVariant::fromValue(QList<QDBusObjectPath>());
            // Completed carries dismissed = true, then the result wrapped as a variant.
            completed << true << QVariant::fromValue(QDBusVariant(result));
            return connection.send(completed) && sent;
        }
        return sent;
    }
    if (message.interface() == fakeSecretPromptInterface && member == QLatin1String("Dismiss"))
        return reply({});
    // Anything not handled above is refused with UnknownMethod.
    return connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("Not offered by the fake")));
}

} // namespace kelmar::testing
