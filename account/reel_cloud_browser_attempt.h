#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelmar {

// The identity providers the sign-in page can go to directly.
enum class ReelCloudProvider { google, facebook };

QString rawValue(ReelCloudProvider provider);
std::optional<ReelCloudProvider> providerFromRawValue(const QString& text);

// The application's half of a browser sign-in: a fresh state that the callback must
// echo and a verifier that only this process knows, whose SHA-256 challenge goes to
// the sign-in page. Lives in memory only.
struct ReelCloudBrowserAttempt final {
    QString state;    // 64 lower-case hexadecimal digits
    QString verifier; // 64 lower-case hexadecimal digits, drawn after state
    QDateTime createdAt;

    // A new attempt from the system's secure random source.
    static ReelCloudBrowserAttempt make(const QDateTime& now);

    // The sign-in page on the vendor origin: "/account/" with app_callback, state,
    // challenge and, when given, provider.
    QUrl loginURL(const QUrl& vendorOrigin, std::optional<ReelCloudProvider> provider) const;

    // The code of a callback that belongs to this attempt, or nothing. The callback is
    // the text as it was opened, since QUrl lower-cases the scheme and the host: it must
    // begin exactly "kelmar-clipboard://auth-callback", with path empty or "/", no user,
    // password, port or fragment, be less than 600 seconds old, and carry exactly the
    // query items state (equal to this attempt's) and code (64 lower-case hexadecimal digits).
    std::optional<QString> code(const QString& callback, const QDateTime& now) const;

    // The S256 challenge of a verifier: unpadded base64url of its SHA-256.
    static QString challenge(const QString& verifier);
};

} // namespace kelmar
