/*
 * Reads the Google Drive sign-in settings from the user defaults and checks that they form a
 * usable configuration. That means a non-empty client id, and authorization, token and Drive
 * addresses that are https, or http to a loopback address. The revocation endpoint is read but not
 * checked here.
 */
#include "drive/google_drive_settings.h"

#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QHostAddress>

namespace kelmar {
namespace {

QUrl storedUrl(const UserDefaults& defaults, const Settings::StringSetting& setting)
{
    // StrictMode turns a malformed stored address into an invalid URL, which isAcceptedEndpoint
    // then refuses.
    return QUrl(Settings::read(defaults, setting), QUrl::StrictMode);
}

} // namespace

GoogleDriveSettings GoogleDriveSettings::read(const UserDefaults& defaults)
{
    GoogleDriveSettings settings;
    settings.authorizationEndpoint = storedUrl(defaults, Settings::googleAuthorizationEndpoint);
    settings.tokenEndpoint = storedUrl(defaults, Settings::googleTokenEndpoint);
    settings.driveBaseURL = storedUrl(defaults, Settings::googleDriveBaseURL);
    // Trimming drops stray spaces or a newline around a pasted id, and turns an all-whitespace id
    // into an empty one, which counts as not configured.
    settings.oauthClientID = Settings::read(defaults, Settings::googleOAuthClientID).trimmed();
    settings.oauthScope = Settings::read(defaults, Settings::googleOAuthScope);
    settings.revocationEndpoint = storedUrl(defaults, Settings::googleRevocationEndpoint);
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
