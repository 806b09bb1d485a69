// Where a Drive download may be redirected. The input is the Drive base address, a line
// break, then the Location header of the redirect (resolved against the request as the
// Drive client resolves it).
// Properties: a followed redirect is https, carries no user information, and goes to the
// base's own origin, to one of Google's content hosts, or (from a loopback base) to a
// loopback name; the decision holds for the address as sent again; the origin comparison
// is symmetric and holds for an address and itself.

#include "fuzz_support.h"

#include "drive/drive_download_redirects.h"

#include <QHostAddress>

namespace {

bool isLoopbackHost(const QString& host)
{
    const QHostAddress address(host);
    return host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

bool isGoogleContentHostName(const QString& host)
{
    return host == QLatin1String("www.googleapis.com") || host == QLatin1String("content.googleapis.com")
        || host == QLatin1String("drive.google.com") || host == QLatin1String("docs.google.com")
        || host == QLatin1String("drive.usercontent.google.com")
        || (host.endsWith(QLatin1String(".googleusercontent.com")) && host.size() > 22);
}

} // namespace

KELMAR_FUZZ_HARNESS(drive_redirect)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const qsizetype lineBreak = bytes.indexOf('\n');
    if (lineBreak < 0)
        return 0;
    const QUrl base(QString::fromUtf8(bytes.left(lineBreak)));
    const QUrl request = base.resolved(QUrl(QStringLiteral("drive/v3/files/abc?alt=media")));
    const QUrl target = request.resolved(QUrl::fromEncoded(bytes.mid(lineBreak + 1), QUrl::StrictMode));

    FUZZ_CHECK(isSameDriveOrigin(base, target) == isSameDriveOrigin(target, base));
    if (base.isValid())
        FUZZ_CHECK(isSameDriveOrigin(base, base));
    if (!isFollowedDriveRedirect(base, target))
        return 0;
    FUZZ_CHECK(target.scheme() == QLatin1String("https"));
    FUZZ_CHECK(target.userInfo().isEmpty());
    const QString host = target.host();
    FUZZ_CHECK(!host.isEmpty());
    FUZZ_CHECK(isSameDriveOrigin(base, target) || isGoogleContentHostName(host) || (isLoopbackHost(base.host()) && isLoopbackHost(host)));
    const QUrl sentAgain = QUrl::fromEncoded(target.toEncoded(), QUrl::StrictMode);
    FUZZ_CHECK(sentAgain.host() == host);
    FUZZ_CHECK(isFollowedDriveRedirect(base, sentAgain));
    return 0;
}
