/*
 * Rewrites the engine's sign-in page into the address opened in the browser. It then derives from
 * that address a registration page whose returnTo carries the sign-in query. Both give nothing for
 * an address that is not on the vendor host or lacks the required items.
 */
#include "account/clipboard_account_handoff.h"

#include <QUrlQuery>

namespace kelmar::ClipboardAccountHandoff {
namespace {

bool hasItem(const QUrlQuery& query, const QString& name)
{
    return query.hasQueryItem(name);
}

} // namespace

std::optional<QUrl> url(const QUrl& signInPage, const QString& vendorHost)
{
    // The path must match exactly: "/account" without the slash, or "/account/x", is refused.
    if (!signInPage.isValid() || signInPage.scheme() != QLatin1String("https") || signInPage.host() != vendorHost
        || signInPage.path() != QLatin1String("/account/"))
        return std::nullopt;
    QUrlQuery query(signInPage);
    if (!hasItem(query, QStringLiteral("state")) || !hasItem(query, QStringLiteral("challenge")))
        return std::nullopt;
    // Removing before appending leaves exactly one app item, whatever the engine's page held.
    query.removeAllQueryItems(QStringLiteral("app_callback"));
    query.removeAllQueryItems(QStringLiteral("app"));
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("clipboard"));
    QUrl result = signInPage;
    // For google only the path changes; the query, including app=clipboard, is kept.
    if (query.queryItemValue(QStringLiteral("provider")) == QLatin1String("google"))
        result.setPath(QStringLiteral("/api/auth/google/start"));
    result.setQuery(query);
    return result;
}

std::optional<QUrl> registrationURL(const QUrl& handoff, const QString& vendorHost)
{
    // There is no scheme or path check here; only the host, a query, and its app=clipboard item
    // are required.
    if (!handoff.isValid() || handoff.host() != vendorHost || !handoff.hasQuery())
        return std::nullopt;
    const QUrlQuery query(handoff);
    if (query.queryItemValue(QStringLiteral("app"), QUrl::FullyDecoded) != QLatin1String("clipboard"))
        return std::nullopt;
    const QString decoded = handoff.query(QUrl::FullyDecoded);
    QUrl result = handoff;
    result.setPath(QStringLiteral("/register"));
    QUrlQuery replacement;
    // For the query state=s&app=clipboard the value is /account/?state=s&app=clipboard; '&' and
    // '=' are then percent-encoded so that it stays one item.
    const QString value = QStringLiteral("/account/?") + decoded;
    // The value is a query-item value: characters that end or split an item are encoded.
    replacement.addQueryItem(QStringLiteral("returnTo"),
                             QString::fromLatin1(QUrl::toPercentEncoding(value, "/?:@-._~!$'()*,;")));
    result.setQuery(replacement);
    return result;
}

} // namespace kelmar::ClipboardAccountHandoff
