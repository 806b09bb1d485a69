/*
 * Creates and checks the application's side of a browser sign-in. make() draws a fresh random
 * state and verifier, and loginURL() puts the state and the verifier's challenge into the sign-in
 * page's address. code() later takes the callback text and gives back its code only when the
 * callback echoes that same state within ten minutes. The same attempt has to be kept from
 * loginURL() to code(), because both read its state, and the exchange needs its verifier together
 * with the code.
 */
#include "account/reel_cloud_browser_attempt.h"

#include "platform/crypto.h"

#include <QUrlQuery>

namespace kelmar {
namespace {

QString randomHex()
{
    // 32 random bytes written as hexadecimal give 64 characters, each from 0-9 and a-f, the form
    // the header gives for state and verifier.
    return QString::fromLatin1(crypto::randomBytes(32).toHex());
}

bool isLowerHexCode(const QString& text)
{
    // Only exactly 64 characters can pass, so the empty string fails here.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Upper-case digits are refused, so a 64-character "ABC…" fails even though it is
        // hexadecimal.
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

} // namespace

QString rawValue(ReelCloudProvider provider)
{
    // Any value other than google gives "facebook", which with the two enumerators means exactly
    // facebook.
    return provider == ReelCloudProvider::google ? QStringLiteral("google") : QStringLiteral("facebook");
}

std::optional<ReelCloudProvider> providerFromRawValue(const QString& text)
{
    // The match is exact and case-sensitive: "Google" or " google" gives nothing.
    if (text == QLatin1String("google"))
        return ReelCloudProvider::google;
    if (text == QLatin1String("facebook"))
        return ReelCloudProvider::facebook;
    return std::nullopt;
}

ReelCloudBrowserAttempt ReelCloudBrowserAttempt::make(const QDateTime& now)
{
    ReelCloudBrowserAttempt attempt;
    attempt.createdAt = now;
    attempt.state = randomHex();
    attempt.verifier = randomHex();
    return attempt;
}

QString ReelCloudBrowserAttempt::challenge(const QString& verifier)
{
    // SHA-256 gives 32 bytes, and base64url of 32 bytes is 43 characters plus one "=". That "=" is
    // dropped, so the challenge is 43 characters.
    return QString::fromLatin1(crypto::sha256(verifier.toUtf8())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl ReelCloudBrowserAttempt::loginURL(const QUrl& vendorOrigin, std::optional<ReelCloudProvider> provider) const
{
    QUrl url = vendorOrigin;
    url.setPath(QStringLiteral("/account/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app_callback"), QStringLiteral("fetcher"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("challenge"), challenge(verifier));
    if (provider)
        query.addQueryItem(QStringLiteral("provider"), rawValue(*provider));
    url.setQuery(query);
    return url;
}

std::optional<QString> ReelCloudBrowserAttempt::code(const QString& text, const QDateTime& now) const
{
    // Scheme and host exactly as written, ended by the path, the query, the fragment or
    // the end (so no user, password or port can hide in the authority).
    static const QString prefix = QStringLiteral("kelmar-clipboard://auth-callback");
    if (!text.startsWith(prefix))
        return std::nullopt;
    // After the prefix, only "/", "?", "#" or the end may follow: "…auth-callback.other",
    // "…auth-callback:99" and "…auth-callback@x" all stop here.
    if (text.size() > prefix.size() && !QStringView(u"/?#").contains(text.at(prefix.size())))
        return std::nullopt;
    const QUrl callback(text, QUrl::StrictMode);
    if (!callback.isValid() || callback.scheme() != QLatin1String("kelmar-clipboard"))
        return std::nullopt;
    if (callback.host() != QLatin1String("auth-callback"))
        return std::nullopt;
    if (!callback.path().isEmpty() && callback.path() != QLatin1String("/"))
        return std::nullopt;
    // Any "@" in the URL as QUrl writes it back refuses the callback, even one outside the
    // authority.
    if (!callback.userName().isEmpty() || !callback.password().isEmpty() || callback.port() != -1
        || callback.url().contains(QLatin1Char('@')))
        return std::nullopt;
    // The age is measured in milliseconds from createdAt to now. 599999 passes, 600000 fails, and
    // a negative age, from a clock set back, fails too.
    const qint64 age = createdAt.msecsTo(now);
    if (age < 0 || age >= 600'000)
        return std::nullopt;
    if (callback.hasFragment())
        return std::nullopt;
    const QUrlQuery query(callback);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Exactly two decoded items are allowed, and the checks below require them to be one state and
    // one code, so "state=…&code=…&x=1" is refused.
    if (items.size() != 2)
        return std::nullopt;
    int states = 0;
    bool stateMatches = false;
    std::optional<QString> code;
    // With only two items, a repeated name leaves either two states or no state, and both cases
    // are refused below.
    for (const auto& [name, value] : items) {
        if (name == QLatin1String("state")) {
            ++states;
            stateMatches = value == state;
        } else if (name == QLatin1String("code") && !code) {
            code = value;
        }
    }
    // The code must be 64 lower-case hexadecimal digits, and what is returned is its fully decoded
    // text.
    if (states != 1 || !stateMatches || !code || !isLowerHexCode(*code))
        return std::nullopt;
    return code;
}

} // namespace kelmar
