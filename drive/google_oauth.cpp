/*
 * Builds and reads the pieces of a browser sign-in that uses PKCE and a loopback redirect.
 * PkceValues::make creates the verifier, the challenge and the state. authorizationURL puts the
 * challenge and the state into the consent page address, and redirectURI names the listener's
 * port. parseCallbackRequest reads the browser's redirect, and responsePage builds the HTTP answer
 * that goes back to it. formEncoded shapes form bodies, and TokenResponse::decode reads the token
 * endpoint's JSON answer, capping the lifetime it reports.
 */
#include "drive/google_oauth.h"

#include "drive/drive_file_client.h"
#include "platform/crypto.h"
#include "platform/message_format.h"
#include "platform/uuid_text.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace kelmar {
namespace {

using json = nlohmann::json;

QString base64Url(const QByteArray& bytes)
{
    // Dropping padding gives fixed lengths: 48 bytes become exactly 64 characters, and a 32-byte
    // hash becomes 44 characters with one '=', which leaves 43.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

PkceValues PkceValues::make()
{
    PkceValues values;
    values.verifier = base64Url(crypto::randomBytes(48));
    // For the S256 method, the challenge is the hash of the verifier's text as sent, not of the 48
    // random bytes.
    values.challenge = base64Url(crypto::sha256(values.verifier.toUtf8()));
    // Removing the hyphens from the UUID text leaves only its hexadecimal digits, which are safe
    // to put in a query unescaped.
    values.state = uuidText(QUuid::createUuid()).remove(QLatin1Char('-'));
    return values;
}

Expected<TokenResponse, SyncError> TokenResponse::decode(const QByteArray& bytes)
{
    const SyncError unreadable(SyncError::Kind::decoding, KELMAR_MESSAGE("Google returned a sign-in answer that could not be read."));
    try {
        // This parse throws on malformed input, and so do at() and get<>() on a wrong type; the
        // catch below turns any of them into the same decoding error.
        const json document = json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!document.is_object() || !document.contains("access_token") || !document.at("access_token").is_string()
            || !document.contains("expires_in") || !document.at("expires_in").is_number_integer())
            return unexpected(unreadable);
        TokenResponse response;
        response.accessToken = QString::fromStdString(document.at("access_token").get<std::string>());
        const json& lifetime = document.at("expires_in");
        // The JSON reader stores positive integers as unsigned and negative ones as signed, hence
        // the two branches. A value of 10^20 becomes 86400, -5 becomes 0, and 3599 stays 3599.
        response.expiresIn = lifetime.is_number_unsigned()
            ? static_cast<qint64>(std::min<std::uint64_t>(lifetime.get<std::uint64_t>(), longestLifetimeSeconds))
            : std::clamp<qint64>(lifetime.get<qint64>(), 0, longestLifetimeSeconds);
        // An explicit null refresh token counts as absent. Any type other than string rejects the
        // whole answer.
        if (const auto refresh = document.find("refresh_token"); refresh != document.end() && !refresh->is_null()) {
            if (!refresh->is_string())
                return unexpected(unreadable);
            response.refreshToken = QString::fromStdString(refresh->get<std::string>());
        }
        return response;
    } catch (const json::exception&) {
        return unexpected(unreadable);
    }
}

namespace GoogleOAuth {

QString redirectURI(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port) + redirectPath;
}

QUrl authorizationURL(const QUrl& endpoint, const QString& clientID, const QString& redirect, const QString& scope,
                      const PkceValues& values)
{
    const QStringList items{
        encodedQueryItem(QStringLiteral("client_id"), clientID),
        encodedQueryItem(QStringLiteral("redirect_uri"), redirect),
        encodedQueryItem(QStringLiteral("response_type"), QStringLiteral("code")),
        encodedQueryItem(QStringLiteral("scope"), scope),
        encodedQueryItem(QStringLiteral("code_challenge"), values.challenge),
        encodedQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256")),
        encodedQueryItem(QStringLiteral("state"), values.state),
        encodedQueryItem(QStringLiteral("access_type"), QStringLiteral("offline")),
        encodedQueryItem(QStringLiteral("prompt"), QStringLiteral("consent select_account")),
    };
    QUrl url = endpoint;
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QByteArray formEncoded(const QMap<QString, QString>& fields)
{
    QStringList items;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) // QMap keeps its keys sorted
        items.append(encodedQueryItem(it.key(), it.value()));
    // Because the map is sorted, {grant_type, code} always comes out as code=…&grant_type=…,
    // whatever the order of insertion.
    return items.join(QLatin1Char('&')).toUtf8();
}

std::optional<OAuthCallback> parseCallbackRequest(const QByteArray& request)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(request);
    // The decoder's error flag is checked after the whole request is decoded, so one invalid UTF-8
    // byte anywhere rejects it, as does an empty read.
    if (request.isEmpty() || decoder.hasError())
        return std::nullopt;
    const QString requestLine = text.section(QStringLiteral("\r\n"), 0, 0);
    // In "GET /oauth2redirect?state=s&code=c HTTP/1.1", the second piece is the request target.
    const QStringList pieces = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    // Putting the loopback origin in front lets a target that is only a path parse as a full URL.
    const QUrl url(QStringLiteral("http://127.0.0.1") + pieces.at(1), QUrl::StrictMode);
    // Any other path (a favicon, a guess of another local user) is no callback.
    if (!url.isValid() || !url.hasQuery() || url.path(QUrl::FullyEncoded) != redirectPath)
        return std::nullopt;

    // Of repeated names the first wins; "+" stays as it is.
    QMap<QString, QString> items;
    for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // An item with no '=' becomes a name with an empty value. fromPercentEncoding only undoes
        // %XX escapes.
        const QString name = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        const QString value = equals < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        if (!items.contains(name))
            items.insert(name, value);
    }
    OAuthCallback callback;
    callback.state = items.value(QStringLiteral("state"));
    // A missing "code" stays nullopt, but "code=" gives an empty string. A missing state is an
    // empty string, which the listener's comparison rejects.
    if (items.contains(QStringLiteral("code")))
        callback.code = items.value(QStringLiteral("code"));
    if (items.contains(QStringLiteral("error")))
        callback.error = items.value(QStringLiteral("error"));
    return callback;
}

QByteArray responsePage(const QString& message, const QString& languageCode, Qt::LayoutDirection direction)
{
    QString escaped = message;
    // '&' is replaced first, so the '&' of an inserted "&lt;" is not escaped a second time.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    static const QRegularExpression languageTag(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
    // The code is written into an HTML attribute, so only tag-shaped values get through. "pt-BR"
    // is kept, while "en_US" or a value with a quote becomes "en".
    const QString language = languageTag.match(languageCode).hasMatch() ? languageCode : QStringLiteral("en");
    const QString dir = direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
    const QString page = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n"
                                        "<html lang=\"%1\" dir=\"%2\"><body style='font:16px sans-serif;padding:40px'>"
                                        "<h2>Kelmar Clipboard History</h2><p>")
                             .arg(language, dir)
        + escaped + QStringLiteral("</p></body></html>");
    return page.toUtf8();
}

} // namespace GoogleOAuth
} // namespace kelmar
