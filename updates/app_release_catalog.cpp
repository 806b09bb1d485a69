/*
 * Decodes the release catalog JSON and judges the entry for the running application. decode parses
 * the bytes and turns any Unreadable thrown by the field helpers into one error message. evaluate
 * then finds the entry by bundle identifier and applies, in order, the publication status, the
 * signing policy, the completeness checks and the version comparison, stopping at the first that
 * fails.
 */
#include "updates/app_release_catalog.h"

#include "updates/host_release_version.h"
#include "updates/json_fields.h"

#include <QRegularExpression>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

using nlohmann::json;

using JsonFields::integerOf;
using JsonFields::optionalText;
using JsonFields::required;
using JsonFields::requiredObject;
using JsonFields::requiredText;
using JsonFields::Unreadable;

// Only notarized is required and must be a JSON Boolean; team, mode and certificate digest may be
// absent.
AppReleaseSigning decodeSigning(const json& object)
{
    AppReleaseSigning signing;
    signing.teamID = optionalText(object, "teamID");
    const json& notarized = required(object, "notarized");
    if (!notarized.is_boolean())
        throw Unreadable{QStringLiteral("notarized is not a Boolean")};
    signing.notarized = notarized.get<bool>();
    signing.mode = optionalText(object, "mode");
    signing.certificateSHA256 = optionalText(object, "certificateSHA256");
    return signing;
}

// Any failing field throws Unreadable, which aborts the whole catalog in decode, not just this
// entry.
AppReleaseDocument decodeDocument(const json& object)
{
    if (!object.is_object())
        throw Unreadable{QStringLiteral("an application entry is not an object")};
    AppReleaseDocument document;
    document.applicationID = requiredText(object, "applicationID");
    document.version = requiredText(object, "version");
    document.build = requiredText(object, "build");
    document.minimumMacOSVersion = requiredText(object, "minimumMacOSVersion");
    document.architectures = JsonFields::requiredTextList(object, "architectures");
    document.downloadURL = JsonFields::optionalAbsoluteUrl(object, "downloadURL");
    document.fileSize = JsonFields::optionalInteger(object, "fileSize");
    document.sha256 = optionalText(object, "sha256");
    document.distributionStatus = requiredText(object, "distributionStatus");
    document.codeSigning = decodeSigning(requiredObject(object, "codeSigning"));
    return document;
}

// The whole text: "$" alone would also accept a final line feed.
bool matches(const QString& text, const char* pattern)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
    return expression.match(text).hasMatch();
}

// Splits on dots without checking the parts, so "14.x" gives 14 and 0; systemVersionSatisfies
// relies on this to compare any two strings.
std::vector<qint64> looseNumbers(const QString& version)
{
    std::vector<qint64> parts;
    for (const QString& part : version.split(QLatin1Char('.')))
        parts.push_back(part.toLongLong()); // not a number: 0
    return parts;
}

} // namespace

Expected<AppReleaseCatalog, QString> AppReleaseCatalog::decode(const QByteArray& bytes)
{
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return unexpected(QStringLiteral("The release catalog is not a JSON object."));
    try {
        AppReleaseCatalog catalog;
        catalog.schemaVersion = integerOf(required(document, "schemaVersion"), "schemaVersion");
        const json& applications = required(document, "applications");
        if (!applications.is_array())
            throw Unreadable{QStringLiteral("applications is not an array")};
        for (const json& entry : applications)
            catalog.applications.push_back(decodeDocument(entry));
        return catalog;
    } catch (const Unreadable& unreadable) {
        // The helper's reason is spliced in, giving for example "The release catalog is
        // unreadable: applications is not an array."
        return unexpected(QStringLiteral("The release catalog is unreadable: %1.").arg(unreadable.reason));
    }
}

namespace ReleaseCatalogRules {

bool isAllowedReleaseOrigin(const std::optional<QUrl>& url, const QString& releaseHost)
{
    // A missing or invalid URL or an empty release host is refused before any comparison, so an
    // unset host never matches a URL without a host.
    if (!url || !url->isValid() || releaseHost.isEmpty())
        return false;
    return url->scheme() == QLatin1String("https") && url->host() == releaseHost;
}

bool isReleaseDownload(const std::optional<QUrl>& url, const QString& releaseHost)
{
    if (!isAllowedReleaseOrigin(url, releaseHost))
        return false;
    // The path is fully decoded first, so percent-encoded dots and slashes are judged as the
    // characters they encode.
    const QString path = url->path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1String("/tools/")))
        return false;
    // Dropping the leading slash and splitting: "/tools/a/b.zip" gives tools, a, b.zip and passes,
    // while "/tools/a/" ends in an empty segment and "/tools/../x" holds "..", so both fail.
    const QStringList segments = path.mid(1).split(u'/');
    return std::none_of(segments.begin(), segments.end(), [](const QString& segment) {
        return segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..") || segment.contains(u'\\');
    });
}

std::optional<QString> hostSigningPolicy(const AppReleaseSigning& signing, const std::optional<QString>& ownPin)
{
    // A pin counts only when the digest is 64 hex digits and, lower-cased and prefixed, equals the
    // running bundle's own pin; otherwise the team rule below still applies.
    if (signing.mode == QLatin1String("same-certificate") && signing.certificateSHA256) {
        const QString digest = signing.certificateSHA256->toLower();
        const QString pin = QStringLiteral("CERTSHA256:") + digest;
        if (matches(digest, "^[a-f0-9]{64}$") && ownPin == pin)
            return pin;
    }
    // The team route needs both the notarized flag and a ten-character upper-case alphanumeric
    // team identifier.
    if (signing.notarized && signing.teamID && matches(*signing.teamID, "^[A-Z0-9]{10}$"))
        return signing.teamID;
    return std::nullopt;
}

bool systemVersionSatisfies(const QString& systemVersion, const QString& minimum)
{
    const std::vector<qint64> have = looseNumbers(systemVersion);
    const std::vector<qint64> need = looseNumbers(minimum);
    // Walks to the longer list, padding the shorter with zeros; the first differing part decides.
    // "14.2" against "14.2.1" is 0 against 1 at part three, so false; "15" against "14.9" is true
    // at part one.
    for (std::size_t i = 0; i < std::max(have.size(), need.size()); ++i) {
        const qint64 a = i < have.size() ? have[i] : 0;
        const qint64 b = i < need.size() ? need[i] : 0;
        if (a != b)
            return a > b;
    }
    return true;
}

namespace {

bool isComplete(const AppReleaseDocument& release, const RunningApplication& running, const QString& releaseHost)
{
    // Every condition must hold: listed architecture, digits-only build, dotted-digits version, a
    // new enough system, a download under /tools/ on the release host, a size from 1 to
    // maximumArchiveBytes, and a 64-hex-digit digest in either case.
    return release.architectures.contains(running.architecture) && matches(release.build, "^[0-9]+$")
           && matches(release.version, R"(^[0-9]+(?:\.[0-9]+)*$)")
           && systemVersionSatisfies(running.systemVersion, release.minimumMacOSVersion)
           && isReleaseDownload(release.downloadURL, releaseHost) && release.fileSize
           && *release.fileSize >= 1 && *release.fileSize <= maximumArchiveBytes && release.sha256
           && matches(*release.sha256, "^[a-fA-F0-9]{64}$");
}

} // namespace

Evaluation evaluate(const AppReleaseCatalog& catalog, const RunningApplication& running, const QString& releaseHost)
{
    Evaluation evaluation;
    const auto entry = std::find_if(catalog.applications.begin(), catalog.applications.end(),
                                    [&](const AppReleaseDocument& d) { return d.applicationID == running.bundleIdentifier; });
    // No entry for the bundle identifier, or no identifier at all, leaves noRelease with no
    // release attached.
    if (entry == catalog.applications.end())
        return evaluation;
    evaluation.release = *entry;
    // An unpublished entry keeps the noRelease outcome but still carries the entry it looked at.
    if (entry->distributionStatus != QLatin1String("published"))
        return evaluation;
    if (!hostSigningPolicy(entry->codeSigning, running.certificatePin)) {
        evaluation.outcome = Outcome::untrusted;
        return evaluation;
    }
    if (!isComplete(*entry, running, releaseHost)) {
        evaluation.outcome = Outcome::incomplete;
        return evaluation;
    }
    // A running bundle that reports no version or build is compared as "0".
    const bool newer = HostReleaseVersion::isNewer(entry->version, entry->build, running.version.value_or(QStringLiteral("0")),
                                                   running.build.value_or(QStringLiteral("0")));
    evaluation.outcome = newer ? Outcome::newer : Outcome::current;
    return evaluation;
}

} // namespace ReleaseCatalogRules
} // namespace kelmar
