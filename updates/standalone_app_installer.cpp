/*
 * Checks a standalone release entry before download, then installs a downloaded application
 * archive into the user's Applications folder. installStandaloneArchive creates the staging folder
 * and ties its removal to scope. installFromStaging then lists and extracts the archive, finds the
 * one bundle, and checks its signer and then its identity against the release document. It copies
 * the bundle in under a hidden name and renames it into place without replacing anything. Failures
 * are a ToolStoreError case or a free-text description, and a bundle already present in the user
 * or system folder counts as success, not as an error.
 */
#include "updates/standalone_app_installer.h"

#include "platform/app_bundle.h"
#include "platform/atomic_rename.h"
#include "platform/durable_tree_copy.h"
#include "platform/message_format.h"
#include "platform/safe_archive.h"
#include "platform/uuid_text.h"
#include "updates/code_signing_checks.h"
#include "updates/numeric_text_order.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace kelmar {
namespace {

// Lookup table for StandaloneApplication::find, holding each application identifier and the
// install name used as the bundle's file name stem. The entries point at string literals, so the
// copies find returns never dangle.
constexpr StandaloneApplication applications[] = {
    {"com.kelmar.reelfetcher", "Kelmar Reel Fetcher"},
    {"com.kelmar.framekeeper", "Kelmar Frame Keeper"},
    {"com.kelmar.pagephotokit", "Kelmar Page & Photo Kit"},
};

// The pattern matches the whole text: "$" alone would also accept a final line feed.
bool wholeMatch(const QString& text, const char* pattern)
{
    // The pattern is compiled on every call. The start and length checks, not the "$" anchor,
    // decide a whole match: "1234\n" against "^[0-9]+$" matches "1234", and is refused because its
    // length 4 is not 5.
    const QRegularExpressionMatch match = QRegularExpression(QString::fromLatin1(pattern)).match(text);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size();
}

Unexpected<StandaloneInstallError> fail(ToolStoreError::Case kind)
{
    // A service error with an empty other text, so description() comes from the error.
    return unexpected(StandaloneInstallError{ToolStoreError(kind), {}});
}

Unexpected<StandaloneInstallError> failWith(QString description)
{
    return unexpected(StandaloneInstallError{std::nullopt, std::move(description)});
}

// Removes a folder tree when it goes out of scope.
class RemovedOnExit final {
public:
    explicit RemovedOnExit(QString path) : path_(std::move(path)) {}
    ~RemovedOnExit()
    {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    // Clearing the path disarms removal; this is used once the partial copy has been renamed to
    // its final name.
    void keep() { path_.clear(); }
    RemovedOnExit(const RemovedOnExit&) = delete;
    RemovedOnExit& operator=(const RemovedOnExit&) = delete;

private:
    QString path_;
};

Expected<StandaloneInstallOutcome, StandaloneInstallError> installFromStaging(const StandaloneInstallRequest& request)
{
    SafeArchiveRules rules;
    rules.requiredTopLevelSuffix = QStringLiteral(".app");
    rules.maximumEntries = 49'999;
    const auto refused = [](const SafeArchiveError& error) {
        // Unsafe content becomes the unsafeArchive case, while any other archive failure keeps the
        // extractor's own description.
        return error.isUnsafeContent() ? fail(ToolStoreError::Case::unsafeArchive) : failWith(error.description());
    };
    // Listing runs before extraction with the same rules, so the archive is judged as a whole
    // before anything is written to the staging folder.
    if (auto listed = SafeArchive::list(request.archivePath, rules); !listed)
        return refused(listed.error());
    if (auto extracted = SafeArchive::extract(request.archivePath, request.stagingFolder, rules); !extracted)
        return refused(extracted.error());

    const QStringList bundles = QDir(request.stagingFolder).entryList({QStringLiteral("*.app")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Zero bundles or several bundles at the top level count as an identity mismatch. Hidden
    // entries are listed too, so a hidden extra ".app" still makes the count wrong.
    if (bundles.size() != 1)
        return fail(ToolStoreError::Case::releaseIdentityMismatch);
    const QString staged = request.stagingFolder + u'/' + bundles.first();
    const AppReleaseDocument& release = request.release;
    // The signature first: nothing of the bundle is read as its information until its
    // signer is proved.
    if (!CodeSigningChecks::isTrustedBy(staged, release.codeSigning.teamID.value_or(QString())))
        return fail(ToolStoreError::Case::untrustedSignature);
    // The identifier, short version and build must each equal the release document's text exactly.
    // A bundle that cannot be opened fails the same way.
    const auto bundle = AppBundle::open(staged);
    if (!bundle || bundle->identifier() != release.applicationID || bundle->shortVersion() != release.version
        || bundle->version() != release.build)
        return fail(ToolStoreError::Case::releaseIdentityMismatch);

    if (!QDir().mkpath(request.applicationsFolder))
        return failWith(englishMessage("The folder “%@” could not be created.", request.applicationsFolder));
    const QString bundleName = request.installName + QStringLiteral(".app");
    const QString destination = request.applicationsFolder + u'/' + bundleName;
    // An entry in the user's folder wins over one in the system folder, and userCopy tells the
    // caller which of the two was found.
    if (pathEntryExists(destination))
        return StandaloneInstallOutcome{StandaloneInstallOutcome::Kind::alreadyInstalled, true};
    if (pathEntryExists(request.systemApplicationsFolder + u'/' + bundleName))
        return StandaloneInstallOutcome{StandaloneInstallOutcome::Kind::alreadyInstalled, false};

    // Nothing appears under the final name until the whole bundle is on disk.
    const QString partial = request.applicationsFolder + QStringLiteral("/.") + bundleName + QStringLiteral(".installing-")
        + uuidText(QUuid::createUuid());
    RemovedOnExit partialCopy(partial);
    // On failure the guard deletes whatever part of the copy was written.
    if (auto copied = copyTreeDurably(staged, partial); !copied)
        return failWith(copied.error().description());
    if (auto renamed = renameWithoutReplacing(partial, destination); !renamed) {
        // EEXIST means a copy reached the final name between the earlier check and this rename.
        // That is reported as already installed, and the guard removes the partial copy.
        if (renamed.error().code == EEXIST)
            return StandaloneInstallOutcome{StandaloneInstallOutcome::Kind::alreadyInstalled, true};
        return failWith(renamed.error().text());
    }
    partialCopy.keep();
    return StandaloneInstallOutcome{StandaloneInstallOutcome::Kind::installed, true};
}

} // namespace

std::optional<StandaloneApplication> StandaloneApplication::find(const QString& applicationID)
{
    for (const StandaloneApplication& application : applications)
        if (applicationID == QLatin1String(application.applicationID))
            return application;
    return std::nullopt;
}

Expected<void, ToolStoreError> checkStandaloneRelease(const std::optional<AppReleaseDocument>& release, const QString& releaseHost,
                                                      const QString& systemVersion, const QString& architecture)
{
    // Every optional field is required: a missing team ID, file size or digest refuses the
    // release, and so does a download that isReleaseDownload rejects. The size must be 1 to
    // maximumArchiveBytes and the build all digits. The system version must be at least the
    // minimum macOS version in numericTextCompare order, so "14.10" passes a minimum of "14.9".
    const bool acceptable = release && release->distributionStatus == QLatin1String("published") && release->codeSigning.notarized
        && release->codeSigning.teamID && wholeMatch(*release->codeSigning.teamID, "^[A-Z0-9]{10}$")
        && release->architectures.contains(architecture) && numericTextCompare(systemVersion, release->minimumMacOSVersion) >= 0
        && ReleaseCatalogRules::isReleaseDownload(release->downloadURL, releaseHost) && release->fileSize && *release->fileSize >= 1
        && *release->fileSize <= ReleaseCatalogRules::maximumArchiveBytes && release->sha256
        && wholeMatch(*release->sha256, "^[a-fA-F0-9]{64}$") && wholeMatch(release->build, "^[0-9]+$");
    if (!acceptable)
        return unexpected(ToolStoreError(ToolStoreError::Case::invalidPackage));
    return {};
}

Expected<StandaloneInstallOutcome, StandaloneInstallError> installStandaloneArchive(const StandaloneInstallRequest& request)
{
    if (!QDir().mkpath(request.stagingFolder))
        return failWith(englishMessage("The staging folder “%@” could not be created.", request.stagingFolder));
    // The guard is created only after mkpath succeeds, and it removes the staging folder whichever
    // way installFromStaging returns.
    RemovedOnExit staging(request.stagingFolder);
    return installFromStaging(request);
}

} // namespace kelmar
