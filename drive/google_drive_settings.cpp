#include "drive/google_drive_settings.h"

#include "platform/message_format.h"
#include "platform/user_defaults.h"

#include <QHostAddress>

namespace kelmar {
namespace {

QUrl storedUrl(const UserDefaults& defaults, const QString& key, const QString& fallback)
{
    return QUrl(defaults.stringValue(key).value_or(fallback), QUrl::StrictMode);
}

} // namespace

GoogleDriveSettings GoogleDriveSettings::read(const UserDefaults& defaults)
{
    GoogleDriveSettings settings;
    settings.authorizationEndpoint = storedUrl(defaults, authorizationEndpointKey, defaultAuthorizationEndpoint);
    settings.tokenEndpoint = storedUrl(defaults, tokenEndpointKey, defaultTokenEndpoint);
    settings.driveBaseURL = storedUrl(defaults, driveBaseURLKey, defaultDriveBaseURL);
    settings.oauthClientID = defaults.stringValue(oauthClientIDKey).value_or(QString()).trimmed();
    settings.oauthScope = defaults.stringValue(oauthScopeKey).value_or(defaultOAuthScope);
    settings.revocationEndpoint = storedUrl(defaults, revocationEndpointKey, defaultRevocationEndpoint);
    return settings;
}

bool GoogleDriveSettings::isAcceptedEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback() && host != QHostAddress(QHostAddress::AnyIPv4);
}

std::optional<SyncError> GoogleDriveSettings::configurationError() const
{
    if (oauthClientID.isEmpty())
        return SyncError(SyncError::Kind::notConfigured,
                         KELMAR_MESSAGE("Google Drive backup is not configured: no Google sign-in client ID is set."));
    if (!isAcceptedEndpoint(authorizationEndpoint) || !isAcceptedEndpoint(tokenEndpoint)
        || !isAcceptedEndpoint(driveBaseURL))
        return SyncError(SyncError::Kind::notConfigured,
                         KELMAR_MESSAGE("Google Drive backup is not configured: its Google addresses must be https addresses."));
    return std::nullopt;
}

} // namespace kelmar
