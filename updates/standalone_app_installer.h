#pragma once

#include "platform/expected.h"
#include "updates/app_release_catalog.h"
#include "updates/tool_store_error.h"

#include <QString>

#include <optional>

namespace kelmar {

// The vendor's standalone companion applications and the names they are installed under.
struct StandaloneApplication final {
    const char* applicationID;
    const char* installName; // the bundle's file name stem and the name in every message

    static std::optional<StandaloneApplication> find(const QString& applicationID);
};

// Why a standalone install stopped: a service error, or another failure in its own words.
struct StandaloneInstallError final {
    std::optional<ToolStoreError> error;
    QString otherDescription;

    QString description() const { return error ? error->description() : otherDescription; }
};

// The release entry checks made before anything is downloaded; every failure is
// invalidPackage. The running system's architecture stands in for "arm64".
Expected<void, ToolStoreError> checkStandaloneRelease(const std::optional<AppReleaseDocument>& release, const QString& releaseHost,
                                                      const QString& systemVersion, const QString& architecture);

// What the blocking part of an install needs.
struct StandaloneInstallRequest final {
    AppReleaseDocument release;       // checked by checkStandaloneRelease
    QString installName;
    QString archivePath;              // the verified download
    QString stagingFolder;            // must not exist yet; removed again before returning
    QString applicationsFolder;       // ~/Applications
    QString systemApplicationsFolder; // a copy there counts as installed too
};

// How it ended when nothing failed: installed, or already there (in the user's folder
// when userCopy, else in the system folder) and left alone.
struct StandaloneInstallOutcome final {
    enum class Kind { installed, alreadyInstalled };
    Kind kind = Kind::installed;
    bool userCopy = false;
};

// Unpacks the archive through the safe extractor into the staging folder, proves the
// bundle's signature and then its identity, and copies it into the Applications folder under a
// hidden temporary name first, renamed to its final name (never replacing anything) only
// when the copy is complete. The staging folder is removed on every way out. Blocking:
// run it off the GUI thread.
Expected<StandaloneInstallOutcome, StandaloneInstallError> installStandaloneArchive(const StandaloneInstallRequest& request);

} // namespace kelmar
