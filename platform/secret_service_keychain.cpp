// The Secret Service side of the keychain, kept apart so that glib's headers stay
// out of every other file.
#include "platform/keychain.h"

#include "platform/file_lock.h"
#include "platform/paths.h"

#include <libsecret/secret.h>

namespace kelmar {
namespace {

// Built once and returned by pointer, so every call passes the same schema. Items are matched by
// their "service" and "account" string attributes. SECRET_SCHEMA_DONT_MATCH_NAME makes lookups
// ignore the schema name, so an item stored with the same two attributes under another schema name
// still matches.
const SecretSchema* genericPasswordSchema()
{
    // The entry with a nullptr name ends the attribute list; the trailing zeros fill the schema's
    // reserved fields.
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

} // namespace

// The specific codes are tested first and the whole-domain fallbacks last. For example,
// G_DBUS_ERROR_ACCESS_DENIED stops at the internalComponent branch, while
// G_DBUS_ERROR_SERVICE_UNKNOWN and any G_IO_ERROR other than cancellation reach notAvailable.
int32_t SecretServiceKeychain::statusForError(uint32_t domain, int code, bool storing)
{
    if (domain == SECRET_ERROR && code == SECRET_ERROR_IS_LOCKED)
        return KeychainStatus::interactionNotAllowed;
    if (domain == G_IO_ERROR && code == G_IO_ERROR_CANCELLED)
        return KeychainStatus::userCanceled;
    if (domain == G_DBUS_ERROR) {
        // The service answered, but has no such keyring: storing with no keyring made yet
        // asks for the new keyring's password, and when the user cancels that prompt,
        // libsecret stores into the keyring that was not made.
        if (code == G_DBUS_ERROR_UNKNOWN_METHOD || code == G_DBUS_ERROR_UNKNOWN_OBJECT ||
            code == G_DBUS_ERROR_UNKNOWN_INTERFACE)
            return storing ? KeychainStatus::userCanceled : KeychainStatus::internalComponent;
        // Here the service answered but refused or failed, so the keychain counts as present and
        // the result is internalComponent, not notAvailable.
        if (code == G_DBUS_ERROR_ACCESS_DENIED || code == G_DBUS_ERROR_INVALID_ARGS || code == G_DBUS_ERROR_FAILED)
            return KeychainStatus::internalComponent;
    }
    // No service on the bus, no bus, or no answer.
    if (domain == G_DBUS_ERROR || domain == G_IO_ERROR)
        return KeychainStatus::notAvailable;
    // Any other domain ends here, including every SECRET_ERROR except the locked one.
    return KeychainStatus::internalComponent;
}

namespace {

// Maps a libsecret or D-Bus failure to the nearest keychain status, and frees it.
int32_t keychainStatusOf(GError* error, bool storing = false)
{
    // The error must be non-null. It is freed here, so callers must not touch it afterwards.
    const int32_t status = SecretServiceKeychain::statusForError(error->domain, error->code, storing);
    g_error_free(error);
    return status;
}

// Serialises adds across this user's processes.
Expected<FileLock, PosixError> lockAdds()
{
    // addPassword keeps the returned lock in scope across both its existence check and its store.
    return FileLock::lockCreating(runtimeDirectory() + "/com.kelmar.clipboard.keychain.lock");
}

} // namespace

// The error is tested before the value because a failed lookup leaves value null. With no error, a
// null value means no item matched.
int32_t SecretServiceKeychain::copyPassword(const QString& service, const QString& account, QByteArray* data)
{
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    SecretValue* value = secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &error,
                                                            "service", serviceText.constData(),
                                                            "account", accountText.constData(), nullptr);
    if (error)
        return keychainStatusOf(error);
    if (!value)
        return KeychainStatus::itemNotFound;
    gsize length = 0;
    const gchar* secret = secret_value_get(value, &length);
    // A null data pointer turns the call into an existence probe; addPassword and updatePassword
    // use it that way.
    if (data)
        *data = QByteArray(secret, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return KeychainStatus::success;
}

// Reports whether a lookup could succeed without a prompt: no match gives itemNotFound, and any
// locked match gives interactionNotAllowed.
int32_t SecretServiceKeychain::passwordReadiness(const QString& service, const QString& account)
{
    GError* error = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    // Without the unlock flag the search lists locked items too and never prompts.
    GList* found = secret_password_search_sync(genericPasswordSchema(), SECRET_SEARCH_ALL, nullptr, &error,
                                               "service", serviceText.constData(),
                                               "account", accountText.constData(), nullptr);
    if (error)
        return keychainStatusOf(error);
    if (!found)
        return KeychainStatus::itemNotFound;
    bool locked = false;
    // A single locked item among several matches makes the whole answer locked. Entries that are
    // not SecretItem objects are skipped.
    for (GList* entry = found; entry; entry = entry->next)
        if (SECRET_IS_ITEM(entry->data) && secret_item_get_locked(SECRET_ITEM(entry->data)))
            locked = true;
    // Frees the list and drops the reference held for each found object.
    g_list_free_full(found, g_object_unref);
    return locked ? KeychainStatus::interactionNotAllowed : KeychainStatus::success;
}

// The check and the store both happen under the lock, so two processes cannot both see
// itemNotFound and both store. Any status other than success or itemNotFound, such as locked or
// unavailable, is returned without storing.
int32_t SecretServiceKeychain::addPassword(const QString& service, const QString& account, const QByteArray& data)
{
    const auto lock = lockAdds();
    if (!lock)
        return KeychainStatus::internalComponent;
    const int32_t existing = copyPassword(service, account, nullptr);
    if (existing == KeychainStatus::success)
        return KeychainStatus::duplicateItem;
    if (existing != KeychainStatus::itemNotFound)
        return existing;
    return storeSecret(service, account, data);
}

// Only replaces an existing item, and takes no lock. Storing with the same attributes into the
// collection updates the matching item.
int32_t SecretServiceKeychain::updatePassword(const QString& service, const QString& account, const QByteArray& data)
{
    const int32_t existing = copyPassword(service, account, nullptr);
    if (existing != KeychainStatus::success)
        return existing;
    return storeSecret(service, account, data);
}

// Stores into the default collection with the label "service (account)"; service "Drive" with
// account "a" gives "Drive (a)". The storing flag makes a missing-keyring D-Bus error read as
// userCanceled.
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
    // Released before the error check, so the value is freed on both the success and the failure
    // path.
    secret_value_unref(value);
    if (error)
        return keychainStatusOf(error, true);
    // A false result with no error set is still treated as a failure.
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
        return keychainStatusOf(error);
    // A false result without an error means nothing matched the attributes.
    return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

} // namespace kelmar
