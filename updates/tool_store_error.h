#pragma once

#include <QString>

namespace kelmar {

// The failures of the update and tools service. The description is the complete English
// sentence shown to the user (through the message localiser); two cases carry their text.
class ToolStoreError final {
public:
    enum class Case {
        fixtureCatalogRejected,
        rollbackFailed,
        badResponse,
        invalidCatalog,
        incompatibleCatalog,
        invalidPackage,
        checksumMismatch,
        untrustedSignature,
        fixtureSignatureInvalid,
        installLocationUnavailable,
        noDownloadedUpdate,
        invalidUpdateSource,
        notNewer,
        unsafeArchive,
        releaseIdentityMismatch,
        installAlreadyRunning,
        notNewerModule,
        moduleInstallStateMismatch,
        isolatedTestingDisabled,
    };

    ToolStoreError(Case kind = Case::badResponse, QString detail = {}) : kind(kind), detail(std::move(detail)) {}

    Case kind;
    QString detail; // the text of fixtureCatalogRejected and rollbackFailed

    QString description() const;
    bool operator==(const ToolStoreError&) const = default;
};

} // namespace kelmar
