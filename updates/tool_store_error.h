#pragma once

#include <QString>

namespace kelmar {

// The errors of the update and tools service. The description is the complete English
// sentence shown to the user (through the message localiser); two cases carry a text.
// Some cases are raised by no operation of this program and keep their texts all the same.
class ToolStoreError final {
public:
    enum class Case {
        fixtureCatalogRejected, // with a detail
        rollbackFailed,         // with a detail, which is the whole description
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
        // Not one of the service's own refusals: a system error (a file that could not be
        // written, a program that could not be started), passed on with its own sentence.
        system,
    };

    ToolStoreError() = default;
    ToolStoreError(Case kind) : kind(kind) {} // NOLINT(google-explicit-constructor): cases read as values
    static ToolStoreError fixtureCatalogRejected(QString detail) { return {Case::fixtureCatalogRejected, std::move(detail)}; }
    static ToolStoreError rollbackFailed(QString detail) { return {Case::rollbackFailed, std::move(detail)}; }
    static ToolStoreError system(QString description) { return {Case::system, std::move(description)}; }

    Case kind = Case::badResponse;
    QString detail;

    QString description() const;
    bool operator==(const ToolStoreError&) const = default;

private:
    ToolStoreError(Case kind, QString detail) : kind(kind), detail(std::move(detail)) {}
};

} // namespace kelmar
