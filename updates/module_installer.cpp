/*
 * Installs or updates one module tool from a downloaded archive, with checks in a fixed order:
 * catalog entry, version, checksum, size, archive contents, signature, then bundle information.
 * The checked bundle moves next to its Tools destination, and ToolPackageSwap::replace swaps it
 * in, with a callback that commits the new record through the request. The extraction folder is
 * removed on every return by RemovedFolder. Refusals become ToolStoreError cases, while file
 * system failures carry their description.
 */
#include "updates/module_installer.h"

#include "platform/app_bundle.h"
#include "platform/atomic_rename.h"
#include "platform/durable_file.h"
#include "platform/file_digest.h"
#include "platform/message_format.h"
#include "platform/safe_archive.h"
#include "platform/uuid_text.h"
#include "updates/code_signing_checks.h"
#include "updates/numeric_text_order.h"
#include "updates/tool_package_swap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

namespace kelmar {
namespace {

using Case = ToolStoreError::Case;

Unexpected<ToolStoreError> refuse(Case kind)
{
    return unexpected(ToolStoreError(kind));
}

Unexpected<ToolStoreError> systemFailure(QString description)
{
    return unexpected(ToolStoreError::system(std::move(description)));
}

// Removes a folder tree when it goes out of scope.
struct RemovedFolder final {
    QString path;
    // An empty path removes nothing.
    ~RemovedFolder()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

} // namespace

Expected<QString, ToolStoreError> installModuleArchive(const ModuleInstallRequest& request)
{
    const CatalogTool& tool = request.tool;
    // The catalog entry must be a module with a bundle identifier, a team, a positive file size
    // and a valid tool id.
    if (tool.distribution != QLatin1String("module") || !tool.bundleIdentifier || !tool.developerTeamID || !tool.fileSize
        || *tool.fileSize <= 0 || !isToolIdentifier(tool.id))
        return refuse(Case::invalidPackage);
    // An update is refused unless the catalog version compares greater than the installed one.
    if (request.previous && numericTextCompare(tool.version, request.previous->version) <= 0)
        return refuse(Case::notNewerModule);
    const auto digest = sha256OfFile(request.archivePath, false);
    // Both sides are compared in lowercase, so the letter case of the catalog checksum does not
    // matter.
    if (!tool.sha256 || !digest || lowerHexText(*digest) != tool.sha256->toLower())
        return refuse(Case::checksumMismatch);
    const QFileInfo archive(request.archivePath);
    if (!archive.exists())
        return systemFailure(QStringLiteral("The downloaded archive is missing."));
    if (archive.size() != *tool.fileSize)
        return refuse(Case::invalidPackage);

    // A uniquely named folder next to the archive, so extraction stays on the archive's file
    // system.
    const QString extraction = archive.absolutePath() + u'/' + uuidText(QUuid::createUuid());
    if (auto made = createPrivateFolder(extraction); !made)
        return systemFailure(made.error().description());
    // Declared after the folder is made, so every later return removes it, including success, by
    // which time the bundle has moved out.
    RemovedFolder removeExtraction{extraction};
    SafeArchiveRules rules;
    rules.requiredTopLevelSuffix = QStringLiteral(".app");
    rules.maximumEntries = 20'000;
    // Unsafe archive content is a package refusal; any other archive error is a system failure.
    const auto refused = [](const SafeArchiveError& error) {
        return error.isUnsafeContent() ? refuse(Case::invalidPackage) : systemFailure(error.description());
    };
    // The archive is listed before extraction, so a refused archive writes nothing into the
    // folder.
    if (auto listed = SafeArchive::list(request.archivePath, rules); !listed)
        return refused(listed.error());
    if (auto extracted = SafeArchive::extract(request.archivePath, extraction, rules); !extracted)
        return refused(extracted.error());
    const QStringList bundles = QDir(extraction).entryList({QStringLiteral("*.app")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Exactly one top-level bundle is accepted.
    if (bundles.size() != 1)
        return refuse(Case::invalidPackage);
    const QString extracted = extraction + u'/' + bundles.first();
    // The signature first: nothing of the bundle is read as its information until its
    // signer is proved.
    if (!CodeSigningChecks::isTrustedBy(extracted, *tool.developerTeamID))
        return refuse(Case::untrustedSignature);
    const auto bundle = AppBundle::open(extracted);
    // An absent identifier or short version compares unequal and is refused.
    if (!bundle || bundle->identifier() != tool.bundleIdentifier || bundle->shortVersion() != tool.version)
        return refuse(Case::invalidPackage);

    if (auto made = createPrivateFolder(request.toolsFolder); !made)
        return systemFailure(made.error().description());
    const QString destination = request.toolsFolder + u'/' + tool.id + QStringLiteral(".app");
    // An update needs an installed bundle with the same identifier; a fresh install needs nothing
    // at the destination.
    if (request.previous) {
        const auto installed = AppBundle::open(destination);
        if (!installed || installed->identifier() != tool.bundleIdentifier)
            return refuse(Case::moduleInstallStateMismatch);
    } else if (pathEntryExists(destination)) {
        return refuse(Case::moduleInstallStateMismatch);
    }

    // The swap exchanges within one folder, so the candidate first moves beside the
    // destination (the same file system as the staging folder, both in the storage folder).
    const QString candidate =
        request.toolsFolder + u'/' + tool.id + QStringLiteral(".incoming-") + uuidText(QUuid::createUuid()) + QStringLiteral(".app");
    if (auto moved = renameWithoutReplacing(extracted, candidate); !moved)
        return systemFailure(moved.error().text());
    const InstalledToolRecord record{tool.id, tool.name, tool.version, *tool.fileSize, request.installedAt,
                                     QStringLiteral("Tools/") + tool.id + QStringLiteral(".app")};
    // The candidate's inode is recorded before the swap, so that afterwards only that same item
    // can be removed.
    struct stat status {};
    const bool known = ::lstat(QFile::encodeName(candidate).constData(), &status) == 0;
    const auto swapped = ToolPackageSwap::replace(candidate, destination, [&] { return request.commit(record); });
    if (!swapped) {
        // A candidate the swap never took (its journal could not be written) goes; what
        // lies there after a failed rollback may be the previous bundle and stays.
        struct stat now {};
        // The candidate is removed only if the same item still lies at its path.
        if (known && ::lstat(QFile::encodeName(candidate).constData(), &now) == 0 && now.st_ino == status.st_ino)
            QDir(candidate).removeRecursively();
        return systemFailure(swapped.error().description());
    }
    // Success returns the status text; its wording depends on whether this was an update or a
    // first install.
    if (request.previous)
        return englishMessage("Updated %@ to version %@. Previous app retained for recovery.", tool.name, tool.version);
    return englishMessage("Installed %@ version %@.", tool.name, tool.version);
}

} // namespace kelmar
