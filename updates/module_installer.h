#pragma once

#include "platform/expected.h"
#include "updates/installed_tool_record.h"
#include "updates/tool_catalog.h"
#include "updates/tool_store_error.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace kelmar {

// Installs a downloaded module archive of the tools catalog into the Tools folder through
// the journaled package swap. Nothing in the program downloads modules yet; this is the
// step such a download would end in.
struct ModuleInstallRequest final {
    QString archivePath;  // the staged download
    CatalogTool tool;     // its catalog entry
    QString toolsFolder;  // the service's "Tools" folder
    std::optional<InstalledToolRecord> previous; // the tool's current record, if any
    double installedAt = 0; // seconds since 2001-01-01 for a new record
    // Stores the new record and saves the records; a failure rolls the swap back.
    std::function<Expected<void, QString>(const InstalledToolRecord&)> commit;
};

// The outcome text ("Installed … version …." or "Updated … to version …. Previous app
// retained for recovery."), or why nothing changed: invalidPackage, notNewerModule,
// checksumMismatch, untrustedSignature, moduleInstallStateMismatch, or a system error.
// The extraction folder beside the archive is removed on every way out; the archive is
// the caller's. Blocking.
Expected<QString, ToolStoreError> installModuleArchive(const ModuleInstallRequest& request);

} // namespace kelmar
