/*
 * Checks that neither the program's path nor its resolved path can be changed by another user, and
 * gives the desktop a path to the program without "%". changeableByOthers walks from the path up
 * to the root with isSafeFromOthers. pathWithoutPercent first makes its link folder private. It
 * then places a link made under a temporary name.
 */
#include "platform/program_location.h"

#include "platform/durable_file.h"
#include "platform/posix_error.h"
#include "platform/uuid_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

bool isSafeFromOthers(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Entries owned by root pass; one with any other owner could be swapped.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return true; // a link's own mode means nothing; its folder and its target are checked
    const bool writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !writableByOthers || (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0);
}

// The path itself and each folder above it, up to the root.
std::optional<QString> firstChangeableOnPath(const QString& path)
{
    QString current = QDir::cleanPath(path);
    while (true) {
        if (!isSafeFromOthers(current))
            return current;
        if (current == QLatin1String("/"))
            return std::nullopt;
        // QFileInfo::path() turns "/usr/bin" into "/usr" and then into "/"; the loop ends once "/"
        // itself passes.
        current = QFileInfo(current).path();
    }
}

} // namespace

std::optional<QString> ProgramLocation::changeableByOthers(const QString& programPath)
{
    // A relative path has no fixed chain of folders to check, so the path itself is reported.
    if (!QDir::isAbsolutePath(programPath))
        return programPath;
    if (auto written = firstChangeableOnPath(programPath))
        return written;
    // Empty when the path cannot be resolved, such as through a broken link; the path is then
    // reported.
    const QString resolved = QFileInfo(programPath).canonicalFilePath();
    if (resolved.isEmpty())
        return programPath;
    return firstChangeableOnPath(resolved);
}

Expected<QString, QString> ProgramLocation::pathWithoutPercent(const QString& programPath, const QString& linkFolder)
{
    if (!programPath.contains(u'%'))
        return programPath;
    if (linkFolder.contains(u'%'))
        return unexpected(QStringLiteral("The folder %1 for a link to the program has a \"%\" in its path.").arg(linkFolder));
    if (auto made = createPrivateFolder(linkFolder); !made)
        return unexpected(made.error().description());
    QString name = QFileInfo(programPath).fileName();
    name.replace(u'%', u'_');
    const QString link = linkFolder + u'/' + name;
    // A link that already points at the program is reused and not made again.
    if (QFileInfo(link).symLinkTarget() == QFileInfo(programPath).absoluteFilePath() && QFileInfo(link).isSymLink())
        return link;
    // Made under a fresh name and moved over the old link in one step.
    const QString fresh = linkFolder + QStringLiteral("/.link-") + uuidText(QUuid::createUuid());
    if (::symlink(QFile::encodeName(programPath).constData(), QFile::encodeName(fresh).constData()) != 0)
        return unexpected(QStringLiteral("The link %1 could not be made: %2.").arg(fresh, PosixError{errno}.text()));
    // rename replaces any old link in one step, so the name is never missing; on failure the
    // temporary link is removed.
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData()) != 0) {
        const QString reason = PosixError{errno}.text();
        ::unlink(QFile::encodeName(fresh).constData());
        return unexpected(QStringLiteral("The link %1 could not be put in place: %2.").arg(link, reason));
    }
    return link;
}

} // namespace kelmar
