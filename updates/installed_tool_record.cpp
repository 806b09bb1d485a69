/*
 * Reads and writes the installed-tools list, and rebuilds records from the bundles found in the
 * Tools folder. decodeMap validates every record before keeping any of them, so one bad record
 * gives an empty map. Only after that does it drop ids that fail isToolIdentifier. encodeList
 * writes the map back as an array in key order. trustedToolBundles scans the folder for signed
 * bundles and sizes each one with directorySize, which sums non-directory entries without
 * following links.
 */
#include "updates/installed_tool_record.h"

#include "platform/app_bundle.h"
#include "updates/code_signing_checks.h"
#include "updates/json_fields.h"
#include "updates/tool_catalog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace kelmar {

using nlohmann::json;

QMap<QString, InstalledToolRecord> InstalledToolRecord::decodeMap(const QByteArray& bytes)
{
    QMap<QString, InstalledToolRecord> records;
    // A parse failure gives a discarded value, which is not an array, so the result is an empty
    // map.
    const json list = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!list.is_array())
        return records;
    std::vector<InstalledToolRecord> decoded;
    try {
        for (const json& object : list) {
            // A non-object element empties the result, just as a thrown Unreadable does.
            if (!object.is_object())
                return records;
            InstalledToolRecord record;
            record.id = JsonFields::requiredText(object, "id");
            record.name = JsonFields::requiredText(object, "name");
            record.version = JsonFields::requiredText(object, "version");
            // fileSize must be a JSON integer that fits a qint64; 3.0 is refused.
            record.fileSize = JsonFields::integerOf(JsonFields::required(object, "fileSize"), "fileSize");
            const json& installedAt = JsonFields::required(object, "installedAt");
            // installedAt accepts any number, integer or fractional.
            if (!installedAt.is_number())
                return records;
            record.installedAt = installedAt.get<double>();
            record.bundleRelativePath = JsonFields::requiredText(object, "bundleRelativePath");
            decoded.push_back(std::move(record));
        }
    } catch (const JsonFields::Unreadable&) {
        return records; // one bad record makes the whole file unreadable
    }
    // QMap::insert replaces an existing key, so for two records with id "x" the second one is
    // kept.
    for (InstalledToolRecord& record : decoded)
        if (isToolIdentifier(record.id))
            records.insert(record.id, std::move(record));
    return records;
}

QByteArray InstalledToolRecord::encodeList(const QMap<QString, InstalledToolRecord>& records)
{
    json list = json::array();
    // QMap iterates in key order, so the written array is sorted by id.
    for (const InstalledToolRecord& record : records)
        list.push_back({{"id", record.id.toStdString()},
                        {"name", record.name.toStdString()},
                        {"version", record.version.toStdString()},
                        {"fileSize", record.fileSize},
                        {"installedAt", record.installedAt},
                        {"bundleRelativePath", record.bundleRelativePath.toStdString()}});
    return QByteArray::fromStdString(list.dump());
}

std::vector<InstalledToolRecord> trustedToolBundles(const QString& toolsFolder, const QString& team)
{
    std::vector<InstalledToolRecord> found;
    const QDir folder(toolsFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.app")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        // chopped(4) removes ".app": "x.app" becomes "x".
        const QString id = name.chopped(4);
        const QString path = folder.filePath(name);
        if (!isToolIdentifier(id))
            continue; // also every recovery copy: "<id>.previous-<UUID>" is no identifier
        const auto bundle = AppBundle::open(path);
        if (!bundle || !bundle->identifier() || !bundle->shortVersion() || !CodeSigningChecks::isTrustedBy(path, team))
            continue;
        // The name falls back from the display name to the bundle name, then to the id.
        const QString displayName = AppBundle::infoText(bundle->info(), "CFBundleDisplayName")
                                        .value_or(AppBundle::infoText(bundle->info(), "CFBundleName").value_or(id));
        // installedAt is 0, and the relative path is "Tools/" plus the entry name.
        found.push_back({id, displayName, *bundle->shortVersion(), directorySize(path), 0, QStringLiteral("Tools/") + name});
    }
    return found;
}

qint64 directorySize(const QString& folder)
{
    qint64 total = 0;
    QDirIterator items(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (items.hasNext()) {
        items.next();
        // The item itself, never what a link points to.
        struct stat status {};
        // lstat measures a link itself. Directories add nothing, and entries that lstat cannot
        // read are skipped.
        if (::lstat(QFile::encodeName(items.filePath()).constData(), &status) == 0 && !S_ISDIR(status.st_mode))
            total += status.st_size;
    }
    return total;
}

} // namespace kelmar
