/*
 * Checks origin text before the account uses it. The vendor and identity origins are read from
 * settings and go through that same check.
 */
#include "account/clipboard_account_origins.h"

#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

namespace kelmar::ClipboardAccountOrigins {
namespace {

bool isLoopbackLiteral(const QString& host)
{
    // Only these literal names count, so any other host with plain http is refused.
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost");
}

std::optional<QUrl> configured(const UserDefaults& defaults, const Settings::StringSetting& setting)
{
    // The stored text goes through checkedOrigin, so an unusable value gives nothing rather than
    // an address.
    return checkedOrigin(Settings::read(defaults, setting));
}

} // namespace

std::optional<QUrl> checkedOrigin(const QString& text)
{
    // StrictMode rejects invalid characters instead of correcting them; surrounding blanks are
    // trimmed first.
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const bool secure = url.scheme() == QLatin1String("https");
    const bool loopback = url.scheme() == QLatin1String("http") && isLoopbackLiteral(url.host());
    if (!secure && !loopback)
        return std::nullopt;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return std::nullopt;
    url.setPath(QString());
    return url;
}

std::optional<QUrl> vendorOrigin(const UserDefaults& defaults)
{
    return configured(defaults, Settings::vendorOrigin);
}

std::optional<QUrl> identityOrigin(const UserDefaults& defaults)
{
    return configured(defaults, Settings::identityOrigin);
}

} // namespace kelmar::ClipboardAccountOrigins
