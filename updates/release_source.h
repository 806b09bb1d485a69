#pragma once

#include "platform/expected.h"
#include "platform/settings_registry.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace kelmar {

class UserDefaults;

// Where the vendor publishes its releases. The release host is a setting that only the
// publisher can fill; without it updates are not configured.
struct ReleaseSource final {
    // The host name, optionally with ":port" (test hosts listen on a free port).
    // The catalog's path on the release host.
    static constexpr const char* defaultCatalogPath = Settings::catalogPath.fallback;

    QString releaseHost; // host name alone: what the origin rule compares
    QUrl feedURL;        // https://<host[:port]><catalog path>

    // Nothing when no release host is set or it does not make an https address.
    static std::optional<ReleaseSource> fromDefaults(const UserDefaults& defaults);
};

// A GET of an address on the release host: never from or into a cache, no cookies, every
// redirect left to the caller's judgement, the given transfer time-out, verified TLS.
QNetworkRequest releaseRequest(const QUrl& url, int transferTimeoutMilliseconds);

// Fetches the release catalog: GET with "Accept: application/json", no cache, 20 s
// time-out. A redirect is followed only to the release origin; the answer must be at
// most 256,000 bytes, an HTTP status of 200 to 299, and come from the release origin.
// The error is an English reason for the log; the user sees one outcome text.
QCoro::Task<Expected<QByteArray, QString>> fetchReleaseCatalog(QNetworkAccessManager* network, ReleaseSource source);

// The same for any JSON document on the release host (the tools catalog): at most
// maximumBytes, 200 to 299, redirects and the final address on the release origin.
QCoro::Task<Expected<QByteArray, QString>> fetchReleaseDocument(QNetworkAccessManager* network, QUrl url, QString releaseHost,
                                                                qint64 maximumBytes);

} // namespace kelmar
