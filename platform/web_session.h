#pragma once

class QNetworkAccessManager;
class QObject;

namespace kelmar {

// The network session the remote service clients (account, Drive) build on: no cookie
// storage, no cache, no redirects, and the given transfer time-out. A client that may
// follow redirects sets its own policy on top.
QNetworkAccessManager* makeWebSession(QObject* parent, int transferTimeoutMilliseconds);

} // namespace kelmar
