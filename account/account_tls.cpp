#include "account/account_tls.h"

#ifdef KELMAR_TEST_BUILD
#include <QSslCertificate>
#endif

namespace kelmar {

QSslConfiguration accountTlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
#ifdef KELMAR_TEST_BUILD
    const QString testRoots = qEnvironmentVariable("KELMAR_TEST_TLS_ROOT");
    if (!testRoots.isEmpty())
        configuration.addCaCertificates(QSslCertificate::fromPath(testRoots, QSsl::Pem));
#endif
    return configuration;
}

QNetworkRequest accountRequest(const QUrl& url, int timeoutMilliseconds)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setSslConfiguration(accountTlsConfiguration());
    return request;
}

} // namespace kelmar
