#pragma once

#include "drive/sync_error.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelmar {

// The values of one authorization request with proof key (PKCE, S256).
struct PkceValues final {
    QString verifier;  // 64 base64url characters from 48 random bytes
    QString challenge; // base64url SHA-256 of the verifier, 43 characters
    QString state;     // 32 upper-case hexadecimal characters

    static PkceValues make();
};

// What the browser's redirect to the loopback listener carried.
struct OAuthCallback final {
    QString state;
    std::optional<QString> code;
    std::optional<QString> error;

    bool operator==(const OAuthCallback&) const = default;
};

// The token endpoint's answer.
struct TokenResponse final {
    // A lifetime outside 0 … a day is taken as its nearest bound: Google's tokens live an
    // hour, and a server's odd value must neither overflow a date nor keep a token for ever.
    static constexpr qint64 longestLifetimeSeconds = 86'400;

    QString accessToken;
    qint64 expiresIn = 0;
    std::optional<QString> refreshToken;

    static Expected<TokenResponse, SyncError> decode(const QByteArray& json);
};

namespace GoogleOAuth {

// The path of the redirect address; the listener answers no other.
inline const QString redirectPath = QStringLiteral("/oauth2redirect");

// The sign-in's redirect address for a bound loopback port.
QString redirectURI(quint16 port);

// The consent page address: the endpoint with the nine query items in their fixed order.
QUrl authorizationURL(const QUrl& endpoint, const QString& clientID, const QString& redirectURI, const QString& scope,
                      const PkceValues& values);

// A form body: keys in ascending order, names and values escaped as query components.
QByteArray formEncoded(const QMap<QString, QString>& fields);

// Reads one request that reached the loopback listener; nothing when it is no callback
// (not UTF-8, no request line, a path other than the redirect path, no query).
std::optional<OAuthCallback> parseCallbackRequest(const QByteArray& request);

// The whole HTTP answer shown in the browser for a message (escaped for HTML), marked
// with the interface language and its writing direction so the browser sets it right.
// A code that is not a plain language tag is given as "en".
QByteArray responsePage(const QString& message, const QString& languageCode, Qt::LayoutDirection direction);

} // namespace GoogleOAuth
} // namespace kelmar
