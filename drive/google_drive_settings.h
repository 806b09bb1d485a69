#pragma once

#include "drive/sync_error.h"
#include "platform/expected.h"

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

    static inline const QString authorizationEndpointKey = QStringLiteral("clipboard.googleDrive.authorizationEndpoint");
    static inline const QString tokenEndpointKey = QStringLiteral("clipboard.googleDrive.tokenEndpoint");
    static inline const QString driveBaseURLKey = QStringLiteral("clipboard.googleDrive.driveBaseURL");
    static inline const QString oauthClientIDKey = QStringLiteral("clipboard.googleDrive.oauthClientID");
    static inline const QString oauthScopeKey = QStringLiteral("clipboard.googleDrive.oauthScope");
    static inline const QString revocationEndpointKey = QStringLiteral("clipboard.googleDrive.revocationEndpoint");

    static inline const QString defaultAuthorizationEndpoint = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    static inline const QString defaultTokenEndpoint = QStringLiteral("https://oauth2.googleapis.com/token");
    static inline const QString defaultDriveBaseURL = QStringLiteral("https://www.googleapis.com");
    static inline const QString defaultRevocationEndpoint = QStringLiteral("https://oauth2.googleapis.com/revoke");
    static inline const QString defaultOAuthScope = QStringLiteral("https://www.googleapis.com/auth/drive.file");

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
