#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <vector>

namespace kelmar {

// One companion bundle in the Tools folder, as "installed-tools.json" keeps it: a JSON
// array of objects whose keys are the field names; installedAt is seconds since
// 2001-01-01 00:00:00 UTC.
struct InstalledToolRecord final {
    QString id;
    QString name;
    QString version;
    qint64 fileSize = 0;
    double installedAt = 0;
    QString bundleRelativePath; // "Tools/<id>.app"

    bool operator==(const InstalledToolRecord&) const = default;

    // The records of a file, by id: an unreadable file is empty, a record with an id that
    // is not a tool identifier is dropped, and a later record replaces an earlier one.
    static QMap<QString, InstalledToolRecord> decodeMap(const QByteArray& bytes);
    static QByteArray encodeList(const QMap<QString, InstalledToolRecord>& records);
};

// A record for every bundle "<id>.app" directly in the Tools folder whose id is a tool
// identifier, whose information names an identifier and a short version, and whose
// signature is trusted as the given team's; installedAt is left 0. Nothing when the
// folder cannot be listed. Blocking (signature checks): run it off the GUI thread.
std::vector<InstalledToolRecord> trustedToolBundles(const QString& toolsFolder, const QString& team);

// The summed size of every file below a folder (links and hidden files included, links
// not followed); 0 when it cannot be read.
qint64 directorySize(const QString& folder);

} // namespace kelmar
