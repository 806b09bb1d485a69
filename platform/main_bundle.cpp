/*
 * Finds the application folder the running program sits in. It reads the program path from
 * /proc/self/exe and requires the program to lie in <bundle>/Contents/MacOS. It opens that bundle
 * and accepts it only when the bundle's own executable resolves to the same file.
 * versionDescription turns the result, or its absence, into a phrase for the log.
 */
#include "platform/main_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace kelmar {

std::optional<QString> MainBundle::programPath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero, and a result that fills the whole buffer may be cut, so
    // it is refused.
    if (length <= 0 || length == static_cast<ssize_t>(sizeof buffer))
        return std::nullopt;
    const QByteArray bytes(buffer, length);
    const QString path = QFile::decodeName(bytes);
    // A name that is not text in the file-name encoding cannot be passed on faithfully.
    if (QFile::encodeName(path) != bytes)
        return std::nullopt;
    return path;
}

std::optional<AppBundle> MainBundle::current()
{
    const auto program = programPath();
    return program ? containing(*program) : std::nullopt;
}

std::optional<AppBundle> MainBundle::containing(const QString& programPath)
{
    // <bundle>/Contents/MacOS/<program>
    const QFileInfo program(programPath);
    QDir folder = program.absoluteDir();
    if (folder.dirName() != QLatin1String("MacOS") || !folder.cdUp() || folder.dirName() != QLatin1String("Contents")
        || !folder.cdUp())
        return std::nullopt;
    auto bundle = AppBundle::open(folder.absolutePath());
    if (!bundle)
        return std::nullopt;
    const auto executable = bundle->executablePath();
    // Both paths are compared after resolving links, so a program reached through a link still
    // matches.
    if (!executable || QFileInfo(*executable).canonicalFilePath() != program.canonicalFilePath())
        return std::nullopt;
    return bundle;
}

QString MainBundle::versionDescription(const std::optional<AppBundle>& bundle)
{
    if (!bundle)
        return QStringLiteral("not running from an application folder, so its version and build are unknown");
    return QStringLiteral("version %1 (build %2)")
        .arg(bundle->shortVersion().value_or(QStringLiteral("not set")), bundle->version().value_or(QStringLiteral("not set")));
}

} // namespace kelmar
