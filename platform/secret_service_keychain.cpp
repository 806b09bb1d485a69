// The Secret Service side of the keychain, kept apart so that glib's headers stay
// out of every other file.
#include "platform/keychain.h"

#include "platform/paths.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <libsecret/secret.h>

namespace kelmar {
namespace {

const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = {
        "com.kelmar.clipboard.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Maps a libsecret or D-Bus failure to the nearest keychain status.
int32_t statusForError(GError* error)
{
    int32_t status = KeychainStatus::internalComponent;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        status = KeychainStatus::interactionNotAllowed;
    else if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        status = KeychainStatus::notAvailable;
    g_error_free(error);
    return status;
}

// Serialises adds across this user's processes.
class AddLock final {
public:
    AddLock()
    {
        QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty())
            folder = privateTemporaryDirectory();
        const QByteArray path = QFile::encodeName(folder + "/com.kelmar.clipboard.keychain.lock");
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~AddLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

int32_t SecretServiceKeychain::copyPassword(const QString& service, const QString& account, QByteArray* data)
{
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    SecretValue* value = secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &error,
                                                            "service", serviceText.constData(),
                                                            "account", accountText.constData(), nullptr);
    if (error)
        return statusForError(error);
    if (!value)
        return KeychainStatus::itemNotFound;
    gsize length = 0;
    const gchar* secret = secret_value_get(value, &length);
    if (data)
        *data = QByteArray(secret, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return KeychainStatus::success;
}

int32_t SecretServiceKeychain::addPassword(const QString& service, const QString& account, const QByteArray& data)
{
    AddLock lock;
    if (!lock.held())
        return KeychainStatus::internalComponent;
    const int32_t existing = copyPassword(service, account, nullptr);
    if (existing == KeychainStatus::success)
        return KeychainStatus::duplicateItem;
    if (existing != KeychainStatus::itemNotFound)
        return existing;
    return storeSecret(service, account, data);
}

int32_t SecretServiceKeychain::updatePassword(const QString& service, const QString& account, const QByteArray& data)
{
    const int32_t existing = copyPassword(service, account, nullptr);
    if (existing != KeychainStatus::success)
        return existing;
    return storeSecret(service, account, data);
}

int32_t SecretServiceKeychain::storeSecret(const QString& service, const QString& account, const QByteArray& data)
{
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    const gboolean stored = secret_password_store_binary_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error,
        "service", serviceText.constData(), "account", accountText.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        return statusForError(error);
    return stored ? KeychainStatus::success : KeychainStatus::internalComponent;
}

int32_t SecretServiceKeychain::deletePassword(const QString& service, const QString& account)
{
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const gboolean removed = secret_password_clear_sync(genericPasswordSchema(), nullptr, &error,
                                                        "service", serviceText.constData(),
                                                        "account", accountText.constData(), nullptr);
    if (error)
        return statusForError(error);
    return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

} // namespace kelmar
