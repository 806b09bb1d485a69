#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace kelmar {

// How a released bundle is signed, as the release catalog states it.
struct AppReleaseSigning final {
    std::optional<QString> teamID;
    bool notarized = false;
    std::optional<QString> mode;
    std::optional<QString> certificateSHA256;

    bool operator==(const AppReleaseSigning&) const = default;
};

// One release entry of the catalog.
struct AppReleaseDocument final {
    QString applicationID;
    QString version;
    QString build;
    QString minimumMacOSVersion;
    QStringList architectures;
    std::optional<QUrl> downloadURL;
    std::optional<qint64> fileSize;
    std::optional<QString> sha256;
    QString distributionStatus;
    AppReleaseSigning codeSigning;

    bool operator==(const AppReleaseDocument&) const = default;
};

// The release catalog "modular-releases.json": a missing or mistyped required field
// anywhere makes the whole document unreadable; unknown keys are ignored.
struct AppReleaseCatalog final {
    qint64 schemaVersion = 0;
    std::vector<AppReleaseDocument> applications;

    static Expected<AppReleaseCatalog, QString> decode(const QByteArray& json);
};

// The application that asks: what the running bundle and system say about themselves.
struct RunningApplication final {
    std::optional<QString> bundleIdentifier;
    std::optional<QString> version; // CFBundleShortVersionString
    std::optional<QString> build;   // CFBundleVersion
    QString systemVersion;          // major.minor.patch of the running system
    QString architecture;           // processor architecture name, such as "x86_64"
    // "CERTSHA256:" + hex of the running bundle's own leaf certificate, when signed.
    std::optional<QString> certificatePin;
};

// The rules the update check applies to a catalog answer.
namespace ReleaseCatalogRules {

inline constexpr qint64 maximumCatalogBytes = 256'000;
inline constexpr qint64 maximumArchiveBytes = 1'500'000'000;

// An address belongs to the vendor's release origin only when its scheme is https and
// its host equals the release host exactly (any port on that host).
bool isAllowedReleaseOrigin(const std::optional<QUrl>& url, const QString& releaseHost);

// A download address on the release origin whose path stays inside /tools/: no empty,
// "." or ".." segment (also percent-encoded), which a server or proxy would resolve to a
// file elsewhere on the host.
bool isReleaseDownload(const std::optional<QUrl>& url, const QString& releaseHost);

// The signing identity a release must carry: the running bundle's own certificate pin
// when the release is pinned to it, else a notarized ten-character team identifier;
// nothing when the release is not trusted.
std::optional<QString> hostSigningPolicy(const AppReleaseSigning& signing, const std::optional<QString>& ownPin);

// Whether the system version is at least the minimum, compared as numbers part by part
// (missing parts count as 0; a part that is not a number counts as 0).
bool systemVersionSatisfies(const QString& systemVersion, const QString& minimum);

// What a readable catalog means for the running application.
enum class Outcome { noRelease, untrusted, incomplete, newer, current };
struct Evaluation final {
    Outcome outcome = Outcome::noRelease;
    std::optional<AppReleaseDocument> release; // the entry looked at, when there is one
};
Evaluation evaluate(const AppReleaseCatalog& catalog, const RunningApplication& running, const QString& releaseHost);

} // namespace ReleaseCatalogRules
} // namespace kelmar
