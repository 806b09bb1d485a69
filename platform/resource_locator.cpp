/*
 * Finds the program's resource folders and resolves relative paths inside them. The argument-free
 * forms take the program folder from the running application, or from /proc/self/exe before one
 * exists, and hand it to the forms taking folders explicitly. Existing folders are cached under a
 * mutex, and a relative path is refused on its text alone before any folder is searched.
 */
#include "platform/resource_locator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace kelmar {
namespace {

QString executableDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (or in plain command-line tools).
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // canonicalFilePath follows the link to the executable and is empty when that fails, which
    // leaves no program folder.
    const QString target = self.canonicalFilePath();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

bool staysInside(const QString& relativePath)
{
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath))
        return false;
    // cleanPath folds inner "..", so "a/../../b" becomes "../b" and is refused, while "a/../b"
    // becomes "b" and passes.
    const QString cleaned = QDir::cleanPath(relativePath);
    return cleaned != QStringLiteral("..") && !cleaned.startsWith(QStringLiteral("../"));
}

} // namespace

QStringList resourceDirectories()
{
    // Looked up for every translated text: the folders are checked once per program folder.
    static QMutex mutex;
    static QString checkedFolder;
    static QStringList checked;
    const QString folder = executableDirectory();
    QMutexLocker lock(&mutex);
    // An empty cache is recomputed on every call, so when no folder exists yet the lookup repeats
    // until one does.
    if (checked.isEmpty() || folder != checkedFolder) {
        checked = resourceDirectories(folder);
        checkedFolder = folder;
    }
    return checked;
}

QStringList resourceDirectories(const QString& programFolder)
{
    QStringList candidates;
    if (!programFolder.isEmpty())
        candidates << QDir::cleanPath(programFolder + QStringLiteral("/../Resources"));
#ifdef KELMAR_RESOURCES_DIR
    candidates << QDir::cleanPath(QStringLiteral(KELMAR_RESOURCES_DIR));
#endif
    QStringList existing;
    for (const QString& folder : candidates) {
        if (QFileInfo(folder).isDir() && !existing.contains(folder))
            existing << folder;
    }
    return existing;
}

std::optional<QString> resourcePath(const QString& relativePath)
{
    return resourcePath(relativePath, resourceDirectories());
}

std::optional<QString> resourcePath(const QString& relativePath, const QStringList& folders)
{
    if (!staysInside(relativePath))
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(relativePath);
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + cleaned;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace kelmar
