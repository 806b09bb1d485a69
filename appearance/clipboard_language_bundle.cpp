/*
 * Opens a language's folder of translations (lproj/<code>.lproj, under a given resources folder or
 * found by the resource locator) and looks texts up in the table parsed from its
 * Localizable.strings. Parsed tables live in one cache for the whole process, guarded by a mutex
 * and keyed by file path. A table is parsed again only when stat reports another device, inode,
 * modification time or size for its file. A missing, unreadable or damaged file gives an empty
 * table, so every lookup returns the fallback its caller passes.
 */
#include "appearance/clipboard_language_bundle.h"

#include "appearance/localizable_strings.h"
#include "platform/log_categories.h"
#include "platform/resource_locator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace kelmar {
namespace {

using Table = QHash<QString, QString>;

// Parsed tables by file path; a table is read again when its file changes (another
// file in its place, another size or time of change). One stat per looked-up text.
struct CachedTable {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 size = -1;
    std::shared_ptr<const Table> table;
};

// The stat runs before the lock is taken, so only the cache check and any parsing are serialised.
std::shared_ptr<const Table> loadTable(const QString& path)
{
    static QMutex mutex;
    static QHash<QString, CachedTable> cache;

    struct stat info {};
    // A path that is missing or is not a regular file (a folder, say) gets a fresh empty table
    // that is not cached, so it is looked at again on the next call.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::make_shared<const Table>();
    // Seconds and nanoseconds folded into one number, e.g. 12 s and 5 ns give 12000000005, so a
    // single comparison checks both.
    const qint64 modified = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    const qint64 size = info.st_size;

    QMutexLocker lock(&mutex);
    const auto cached = cache.constFind(path);
    if (cached != cache.constEnd() && cached->device == info.st_dev && cached->inode == info.st_ino
        && cached->modifiedNanoseconds == modified && cached->size == size)
        return cached->table;

    auto table = std::make_shared<Table>();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const auto entries = parseLocalizableStrings(file.readAll());
        if (entries) {
            for (const LocalizableStringsEntry& entry : *entries)
                table->insert(entry.key, entry.value);
        } else {
            // A damaged table shows the English texts; the translation checker reports it.
            qCWarning(lcAppearance).noquote() << path << entries.error().description();
        }
    }
    // The table is cached even when it is empty, so a damaged file is neither parsed nor warned
    // about again until it changes.
    std::shared_ptr<const Table> result = std::move(table);
    cache.insert(path, CachedTable{info.st_dev, info.st_ino, modified, size, result});
    return result;
}

// The code is pasted into a path, so it must be one plain folder name: "", ".", "..", "de/x" and
// any text holding NUL are refused.
bool codeNamesOneFolder(const QString& code)
{
    return !code.isEmpty() && code != QStringLiteral(".") && code != QStringLiteral("..")
        && !code.contains(QLatin1Char('/')) && !code.contains(QChar(0));
}

} // namespace

ClipboardLanguageBundle::ClipboardLanguageBundle(QString folderPath, std::shared_ptr<const Table> table)
    : folderPath_(std::move(folderPath)), table_(std::move(table))
{
}

// Gives nothing for a refused code, for a folder the locator cannot find, or for a path that is
// not a directory. A folder without Localizable.strings still opens, with an empty table.
std::optional<ClipboardLanguageBundle> ClipboardLanguageBundle::open(const QString& code,
                                                                     const std::optional<QString>& resources)
{
    if (!codeNamesOneFolder(code))
        return std::nullopt;
    const QString relative = QStringLiteral("lproj/%1.lproj").arg(code);
    QString folder;
    if (resources) {
        folder = QDir::cleanPath(*resources + QLatin1Char('/') + relative);
    } else {
        const auto found = resourcePath(relative);
        if (!found)
            return std::nullopt;
        folder = *found;
    }
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return ClipboardLanguageBundle(folder, loadTable(folder + QStringLiteral("/Localizable.strings")));
}

// Only a missing key gives the fallback; a key present with an empty value gives that empty value.
QString ClipboardLanguageBundle::localizedString(const QString& key, const QString& fallback) const
{
    const auto found = table_->constFind(key);
    return found != table_->constEnd() ? *found : fallback;
}

} // namespace kelmar
