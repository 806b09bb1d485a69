#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace kelmar::testing {

// A throw-away certificate authority for local TLS servers in tests: one root and one
// server certificate for 127.0.0.1, ::1 and localhost. Only test builds trust the root,
// through a PEM file named by KELMAR_TEST_TLS_ROOT.
class TestTlsAuthority final {
public:
    // The process's one authority, made on first use.
    static const TestTlsAuthority& shared();

    QSslCertificate rootCertificate;
    QSslCertificate serverCertificate;
    QSslKey serverKey;

    // Writes the root to a file in the temporary folder and points KELMAR_TEST_TLS_ROOT
    // at it; returns the file's path.
    QString installTrustedRoot() const;
};

} // namespace kelmar::testing
