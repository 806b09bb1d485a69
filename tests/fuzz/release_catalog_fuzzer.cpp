// The release catalog ("modular-releases.json") the update check downloads, and what the
// check makes of it for the running application.
// Properties: a catalog that cannot be read has a sentence for the user; the release looked
// at is the first entry for the running application; an update is offered, or the
// installation called current, only for a published, trusted and complete release (https
// on the release host under /tools/, a size within bounds, a SHA-256, the running
// architecture); "newer" agrees with the version order, which is a strict order.

#include "fuzz_support.h"

#include "platform/ascii_characters.h"
#include "updates/app_release_catalog.h"
#include "updates/host_release_version.h"

#include <algorithm>

namespace {

using namespace kelmar;
using ReleaseCatalogRules::Outcome;

const QString catalogReleaseHost = QStringLiteral("releases.example.com");

// The identity a trusted release must carry: a certificate pin or a ten-character team.
bool isSigningIdentity(const QString& identity)
{
    if (identity.startsWith(QLatin1String("CERTSHA256:")))
        return fuzz::isHexDigest(identity.mid(11)) && identity.mid(11) == identity.mid(11).toLower();
    return identity.size() == 10
        && std::all_of(identity.begin(), identity.end(), [](QChar c) { return (c >= u'A' && c <= u'Z') || isAsciiDigit(c); });
}

void checkVersionOrder(const QString& version, const QString& build, const RunningApplication& running)
{
    const QString runningVersion = running.version.value_or(QStringLiteral("0"));
    const QString runningBuild = running.build.value_or(QStringLiteral("0"));
    FUZZ_CHECK(!HostReleaseVersion::isNewer(version, build, version, build));
    FUZZ_CHECK(!(HostReleaseVersion::isNewer(version, build, runningVersion, runningBuild)
                 && HostReleaseVersion::isNewer(runningVersion, runningBuild, version, build)));
}

void checkEvaluation(const AppReleaseCatalog& catalog, const RunningApplication& running)
{
    const auto evaluation = ReleaseCatalogRules::evaluate(catalog, running, catalogReleaseHost);
    const auto first = std::find_if(catalog.applications.begin(), catalog.applications.end(),
                                    [&](const AppReleaseDocument& d) { return d.applicationID == running.bundleIdentifier; });
    FUZZ_CHECK(bool(evaluation.release) == (first != catalog.applications.end()));
    if (!evaluation.release) {
        FUZZ_CHECK(evaluation.outcome == Outcome::noRelease);
        return;
    }
    const AppReleaseDocument& release = *evaluation.release;
    FUZZ_CHECK(release == *first);
    checkVersionOrder(release.version, release.build, running);
    FUZZ_CHECK(ReleaseCatalogRules::systemVersionSatisfies(release.minimumMacOSVersion, release.minimumMacOSVersion));
    if (evaluation.outcome != Outcome::newer && evaluation.outcome != Outcome::current)
        return;
    FUZZ_CHECK(release.distributionStatus == QLatin1String("published"));
    const auto identity = ReleaseCatalogRules::hostSigningPolicy(release.codeSigning, running.certificatePin);
    FUZZ_CHECK(identity && isSigningIdentity(*identity));
    FUZZ_CHECK(release.downloadURL && release.downloadURL->scheme() == QLatin1String("https"));
    FUZZ_CHECK(release.downloadURL->host() == catalogReleaseHost);
    FUZZ_CHECK(release.downloadURL->path().startsWith(QLatin1String("/tools/")));
    FUZZ_CHECK(release.fileSize && *release.fileSize >= 1 && *release.fileSize <= ReleaseCatalogRules::maximumArchiveBytes);
    FUZZ_CHECK(release.sha256 && fuzz::isHexDigest(*release.sha256));
    FUZZ_CHECK(release.architectures.contains(running.architecture));
    FUZZ_CHECK((evaluation.outcome == Outcome::newer)
               == HostReleaseVersion::isNewer(release.version, release.build, *running.version, *running.build));
}

} // namespace

KELMAR_FUZZ_HARNESS(release_catalog)
{
    const auto catalog = AppReleaseCatalog::decode(fuzz::inputBytes(data, size));
    if (!catalog) {
        FUZZ_CHECK(!catalog.error().isEmpty());
        return 0;
    }
    RunningApplication running;
    running.bundleIdentifier = QStringLiteral("com.kelmar.clipboard");
    running.version = QStringLiteral("1.9");
    running.build = QStringLiteral("19");
    running.systemVersion = QStringLiteral("12.4.0");
    running.architecture = QStringLiteral("x86_64");
    checkEvaluation(*catalog, running);
    // The same application pinned to the certificate a release names.
    for (const AppReleaseDocument& release : catalog->applications) {
        if (release.codeSigning.certificateSHA256) {
            running.certificatePin = QStringLiteral("CERTSHA256:") + release.codeSigning.certificateSHA256->toLower();
            checkEvaluation(*catalog, running);
            break;
        }
    }
    return 0;
}
