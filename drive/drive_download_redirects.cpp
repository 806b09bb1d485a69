/*
 * Decides whether a Drive download redirect may be followed and whether two URLs share an origin.
 * isFollowedDriveRedirect accepts only valid https targets without user information. Such a target
 * must share the Drive base's origin or sit on a fixed set of Google content hosts, or else both
 * base and target must be loopback names.
 */
#include "drive/drive_download_redirects.h"

#include <QHostAddress>
#include <QStringList>

namespace kelmar {
namespace {

bool isGoogleContentHost(const QString& host)
{
    static const QStringList exactHosts{QStringLiteral("www.googleapis.com"), QStringLiteral("content.googleapis.com"),
                                        QStringLiteral("drive.google.com"), QStringLiteral("docs.google.com"),
                                        QStringLiteral("drive.usercontent.google.com")};
    // The size test refuses the bare suffix as a host, so only a real subdomain of
    // googleusercontent.com matches.
    return exactHosts.contains(host) || (host.endsWith(QStringLiteral(".googleusercontent.com"))
                                         && host.size() > QStringLiteral(".googleusercontent.com").size());
}

bool isLoopbackName(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    // A name other than localhost that is not an address literal gives a null address and counts
    // as not loopback.
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isSameDriveOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isFollowedDriveRedirect(const QUrl& driveBase, const QUrl& target)
{
    if (!target.isValid() || target.scheme() != QLatin1String("https") || !target.userInfo().isEmpty()
        || target.host().isEmpty())
        return false;
    const QString host = target.host().toLower();
    if (isSameDriveOrigin(driveBase, target) || isGoogleContentHost(host))
        return true;
    // Allows a local server standing in for Drive to redirect only to another loopback name, and
    // only when the base itself is loopback.
    return isLoopbackName(driveBase.host()) && isLoopbackName(host);
}

} // namespace kelmar
