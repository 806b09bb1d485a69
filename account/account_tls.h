#pragma once

#include <QNetworkRequest>
#include <QUrl>

namespace kelmar {

// A request to one of the account's services: the trusted TLS settings (platform's
// trustedTlsConfiguration), no cookies kept or sent, redirects not followed, and the
// transfer time-out.
QNetworkRequest accountRequest(const QUrl& url, int timeoutMilliseconds);

} // namespace kelmar
