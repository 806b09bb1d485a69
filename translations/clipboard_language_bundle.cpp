#include "translations/clipboard_language_bundle.h"

#include "translations/isolated_runs.h"
#include "translations/japanese_phrases.h"
#include "translations/localizable_strings.h"
#include "platform/file_stamp.h"
#include "platform/log_categories.h"
#include "platform/resource_locator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace kelmar {
namespace {

using Table = QHash<QString, QString>;

// Parsed tables by file path; a table is read again when its file changes (another
// file in its place, another size or time of change). One stat per looked-up text.
struct CachedTable {
    FileStamp stamp;
    std::shared_ptr<const Table> table;
};

// How a table's texts are shown: the isolates a right-to-left table writes around paths stay
// on one line, and Japanese lines break between phrases.
QString shownValue(const QString& code, const QString& value)
{
    const QString kept = IsolatedRuns::keepWhole(value);
    return code == QLatin1String("ja") ? JapanesePhrases::keptWhole(kept) : kept;
}

std::shared_ptr<const Table> loadTable(const QString& path, const QString& code)
{
    static QMutex mutex;
    static QHash<QString, CachedTable> cache;

    const std::optional<FileStamp> stamp = fileStampOf(path);
    if (!stamp || !stamp->isRegularFile)
        return std::make_shared<const Table>();

    QMutexLocker lock(&mutex);
    const auto cached = cache.constFind(path);
    if (cached != cache.constEnd() && cached->stamp == *stamp)
        return cached->table;

    auto table = std::make_shared<Table>();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const auto entries = parseLocalizableStrings(file.readAll());
        if (entries) {
            for (const LocalizableStringsEntry& entry : *entries)
                table->insert(entry.key, shownValue(code, entry.value));
        } else {
            // A damaged table shows the English texts; the translation checker reports it.
            qCWarning(lcTranslations).noquote() << path << entries.error().description();
        }
    }
    std::shared_ptr<const Table> result = std::move(table);
    cache.insert(path, CachedTable{*stamp, result});
    return result;
}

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
    return ClipboardLanguageBundle(folder, loadTable(folder + QStringLiteral("/Localizable.strings"), code));
}

QString ClipboardLanguageBundle::localizedString(const QString& key, const QString& fallback) const
{
    const auto found = table_->constFind(key);
    return found != table_->constEnd() ? *found : fallback;
}

} // namespace kelmar
