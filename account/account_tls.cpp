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

} // namespace kelmar
