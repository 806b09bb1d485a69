/*
 * Checks the support destinations fixed at build time and turns them into a web address or a mail
 * address, leaving each one empty when its text fails the check; configured() builds the checked
 * set once and keeps it as a function-local static.
 */
#include "settings/clipboard_support_destinations.h"

#include <QRegularExpression>

namespace kelmar {

const ClipboardSupportDestinations& ClipboardSupportDestinations::configured()
{
    static const ClipboardSupportDestinations destinations{
        webAddress(QStringLiteral(KELMAR_SUPPORT_WEB_PAGE)),
        emailAddress(QStringLiteral(KELMAR_SUPPORT_EMAIL)),
        webAddress(QStringLiteral(KELMAR_SUPPORT_CHAT)),
    };
    return destinations;
}

std::optional<QUrl> ClipboardSupportDestinations::webAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> ClipboardSupportDestinations::emailAddress(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9._+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$)"));
    const QString address = text.trimmed();
    if (!plain.match(address).hasMatch())
        return std::nullopt;
    return address;
}

QUrl ClipboardSupportDestinations::mailLink(const QString& address)
{
    // The address becomes the whole path of a mailto URL, and no query is set.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    return url;
}

} // namespace kelmar
