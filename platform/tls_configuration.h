#pragma once

#include <QSslConfiguration>

namespace kelmar {

// The TLS settings of every request to a remote service (account, Drive, release host):
// the system's trusted roots and full peer verification. Test builds (KELMAR_TEST_BUILD)
// also trust the PEM certificates named by the environment variable KELMAR_TEST_TLS_ROOT,
// so tests can run local fake services; release builds have no such door.
QSslConfiguration trustedTlsConfiguration();

} // namespace kelmar
