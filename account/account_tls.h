#pragma once

#include <QSslConfiguration>

namespace kelmar {

// The TLS settings of every account request: the system's trusted roots and full peer
// verification. Test builds (KELMAR_TEST_BUILD) also trust the PEM certificates named
// by the environment variable KELMAR_TEST_TLS_ROOT, so tests can run a local fake
// service; release builds have no such door.
QSslConfiguration accountTlsConfiguration();

} // namespace kelmar
