#include "platform/tls_configuration.h"

#ifdef KELMAR_TEST_BUILD
#include <QSslCertificate>
#endif

namespace kelmar {

// Starts from Qt's default configuration and requires the peer's certificate to verify; a test
// build may add extra roots taken from the environment.
QSslConfiguration trustedTlsConfiguration()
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
