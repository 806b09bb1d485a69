#pragma once

#include "platform/expected.h"
#include "updates/tool_store_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace kelmar {

// One companion tool of the vendor's tools catalog "tools.json".
struct CatalogTool final {
    QString id; // also the bundle's file name stem in the Tools folder
    QString name;
    QString description;
    QString category;
    QString icon;
    QString version;
    QString minimumAppVersion;
    QString minimumMacOSVersion;
    QStringList architectures;
    QString distribution; // "core" or "module"
    std::optional<QUrl> downloadURL;
    std::optional<qint64> fileSize;
    std::optional<QString> sha256;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> developerTeamID;
    QString releaseNotes;

    bool operator==(const CatalogTool&) const = default;
};

// The tools catalog. Decoding fails on a missing or mistyped required field, an optional
// field of the wrong type, or a download address that is not an absolute URL; unknown
// keys are ignored.
struct ToolCatalogDocument final {
    qint64 schemaVersion = 0;
    QString appMinimumVersion;
    std::vector<CatalogTool> tools;

    static constexpr qint64 maximumBytes = 1'000'000;
    static constexpr std::size_t maximumTools = 100;
    static constexpr qint64 maximumModuleBytes = 1'500'000'000;

    static Expected<ToolCatalogDocument, QString> decode(const QByteArray& json);

    // The catalog's rules, in order; the first broken one is the error: the schema, the
    // number of tools and the application's minimum version (incompatibleCatalog), each
    // tool's id, name, description, distribution and category (invalidCatalog), and a
    // module's download fields (invalidPackage). Module addresses must be https on the
    // release host (host compared exactly) under "/tools/" and end in ".zip".
    Expected<void, ToolStoreError> validate(const QString& runningAppVersion, const QString& releaseHost) const;
};

// "^[a-z0-9][a-z0-9-]{0,62}$": the form of a tool identifier.
bool isToolIdentifier(const QString& id);

} // namespace kelmar
