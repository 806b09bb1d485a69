#pragma once

#include "drive/sync_error.h"
#include "platform/expected.h"
#include "platform/settings_registry.h"

#include <QString>
#include <QUrl>

namespace kelmar {

class UserDefaults;

// The Google addresses and the client of the Drive backup, read from the user
// defaults at every use. Only the publisher holds a client id, so none is built in:
// without one the feature says it is not configured.
struct GoogleDriveSettings final {
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
    QUrl driveBaseURL;
    QString oauthClientID;
    QString oauthScope;
    // Where a refresh token the user did not want kept is given back.
    QUrl revocationEndpoint;


    static inline const QString defaultAuthorizationEndpoint = QString::fromLatin1(Settings::googleAuthorizationEndpoint.fallback);
    static inline const QString defaultTokenEndpoint = QString::fromLatin1(Settings::googleTokenEndpoint.fallback);
    static inline const QString defaultDriveBaseURL = QString::fromLatin1(Settings::googleDriveBaseURL.fallback);
    static inline const QString defaultRevocationEndpoint = QString::fromLatin1(Settings::googleRevocationEndpoint.fallback);
    static inline const QString defaultOAuthScope = QString::fromLatin1(Settings::googleOAuthScope.fallback);

    // The stored values, or the defaults for the ones not stored.
    static GoogleDriveSettings read(const UserDefaults& defaults);

    // Whether an address may carry tokens: https, or plain http to a loopback literal
    // (127.0.0.1 or ::1) for a local test service.
    static bool isAcceptedEndpoint(const QUrl& url);

    // Nothing when everything is usable; otherwise the "not configured" failure that
    // names what is missing.
    std::optional<SyncError> configurationError() const;
};

} // namespace kelmar
