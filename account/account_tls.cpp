/*
 * Builds every account request with the same settings: cookies and redirects handled by hand, a
 * transfer time-out, and the platform's TLS settings.
 */
#include "account/account_tls.h"

#include "platform/tls_configuration.h"

namespace kelmar {

QNetworkRequest accountRequest(const QUrl& url, int timeoutMilliseconds)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // With manual redirects, a 3xx answer is returned as it is and is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setSslConfiguration(trustedTlsConfiguration());
    return request;
}

} // namespace kelmar
