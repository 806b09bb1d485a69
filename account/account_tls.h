#pragma once

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

namespace kelmar {

// The TLS settings of every account request: the system's trusted roots and full peer
// verification. Test builds (KELMAR_TEST_BUILD) also trust the PEM certificates named
// by the environment variable KELMAR_TEST_TLS_ROOT, so tests can run a local fake
// service; release builds have no such door.
QSslConfiguration accountTlsConfiguration();

// A request to one of the account's services: those TLS settings, no cookies kept or
// sent, redirects not followed, and the transfer time-out.
QNetworkRequest accountRequest(const QUrl& url, int timeoutMilliseconds);

} // namespace kelmar
