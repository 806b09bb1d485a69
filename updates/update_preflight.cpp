#include "updates/update_preflight.h"

#include "platform/app_bundle.h"
#include "platform/durable_file.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/safe_archive.h"
#include "platform/uuid_text.h"
#include "updates/bundle_trust.h"
#include "updates/code_signing_checks.h"

#include <QDir>
#include <QUuid>

namespace kelmar {
namespace {

Unexpected<ToolStoreError> preflightRefusal(ToolStoreError::Case kind)
{
    return unexpected(ToolStoreError(kind));
}

// A refusal of what the archive holds is an unsafe archive; an archive that cannot be
// read is refused like any failing check; a folder that cannot be written is a system error.
Unexpected<ToolStoreError> archiveFailure(const SafeArchiveError& error)
{
    if (error.isUnsafeContent())
        return preflightRefusal(ToolStoreError::Case::unsafeArchive);
    if (error.kind == SafeArchiveError::Kind::writeFailed)
        return unexpected(ToolStoreError::system(error.description()));
    return preflightRefusal(ToolStoreError::Case::untrustedSignature);
}

// Removes the staging folder when the preflight ends; a failure to remove it is ignored.
class StagingFolder final {
public:
    explicit StagingFolder(QString path) : path_(std::move(path)) {}
    ~StagingFolder() { QDir(path_).removeRecursively(); }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace

Expected<void, ToolStoreError> runUpdatePreflight(const UpdatePreflightRequest& request)
{
    const auto digest = sha256OfFile(request.archivePath, false);
    if (!digest || lowerHexText(*digest) != request.expectedSha256)
        return preflightRefusal(ToolStoreError::Case::checksumMismatch);

    const QString stagingPath = privateTemporaryDirectory() + QStringLiteral("/Kelmar-Update-Stage-") + uuidText(QUuid::createUuid());
    if (auto made = createPrivateFolder(stagingPath); !made)
        return unexpected(ToolStoreError::system(made.error().description()));
    const StagingFolder staging(stagingPath);

    SafeArchiveRules rules;
    rules.requiredTopLevelSuffix = QStringLiteral(".app");
    rules.maximumEntries = 49'999;
    // Listed first, so that an archive with unsafe or too many entries writes nothing.
    if (auto listed = SafeArchive::list(request.archivePath, rules); !listed)
        return archiveFailure(listed.error());
    if (auto extracted = SafeArchive::extract(request.archivePath, staging.path(), rules); !extracted)
        return archiveFailure(extracted.error());

    const QStringList bundles = QDir(staging.path())
                                    .entryList({QStringLiteral("*.app")},
                                               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (bundles.size() != 1)
        return preflightRefusal(ToolStoreError::Case::releaseIdentityMismatch);
    const QString candidatePath = staging.path() + QLatin1Char('/') + bundles.first();

    // The signatures first: nothing of the candidate is read as its information until its
    // signer is proved, for until then its Info file may be anything (a link, a huge file).
    if (auto trusted = verifyBundleSignature(request.runningBundle, request.expectedTeam); !trusted)
        return trusted;
    if (auto trusted = verifyBundleSignature(candidatePath, request.expectedTeam); !trusted)
        return trusted;
    // The candidate must count as this application by the running bundle's own rule.
    const auto requirement = CodeSigningChecks::designatedRequirement(request.runningBundle);
    if (!requirement || requirement->isEmpty())
        return preflightRefusal(ToolStoreError::Case::untrustedSignature);
    if (!CodeSigningChecks::verifyRequirement(candidatePath, *requirement))
        return preflightRefusal(ToolStoreError::Case::untrustedSignature);

    const auto candidate = AppBundle::open(candidatePath);
    if (!candidate || candidate->identifier() != request.bundleIdentifier || candidate->shortVersion() != request.version
        || candidate->version() != request.build)
        return preflightRefusal(ToolStoreError::Case::releaseIdentityMismatch);
    return {};
}

} // namespace kelmar
