#include "platform/app_bundle.h"

#include "platform/regular_file_read.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

constexpr qsizetype maximumInfoLength = 1 << 20;

bool isFolder(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::optional<nlohmann::json> AppBundle::readInfo(const QString& bundlePath)
{
    // The bundle may be one not verified yet, whose file may be anything: only a regular
    // file is opened and read (a pipe would block, a device never end, a link lead
    // anywhere), one larger than the limit is refused by its size alone, and no more than
    // the limit is ever read (it may grow meanwhile).
    const QByteArray path = QFile::encodeName(bundlePath + "/" + infoRelativePath);
    const auto bytes = readRegularFile(AT_FDCWD, path, maximumInfoLength);
    if (!bytes)
        return std::nullopt;
    nlohmann::json info = nlohmann::json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    if (info.is_discarded() || !info.is_object())
        return std::nullopt;
    return info;
}

std::optional<QString> AppBundle::infoText(const nlohmann::json& info, const char* key)
{
    const auto found = info.find(key);
    if (found == info.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QString> AppBundle::containing(const QString& programPath)
{
    const QDir programFolder = QFileInfo(programPath).absoluteDir();
    const QString folder = QDir::cleanPath(programFolder.absolutePath());
    if (!folder.endsWith(QLatin1Char('/') + QLatin1String(executableFolderRelativePath)))
        return std::nullopt;
    const QString bundle = QDir::cleanPath(folder + QStringLiteral("/../.."));
    if (!QFileInfo(bundle + QLatin1Char('/') + QLatin1String(infoRelativePath)).isFile())
        return std::nullopt;
    return bundle;
}

std::optional<QString> AppBundle::containingRunningProgram()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        return std::nullopt;
    return containing(program);
}

std::optional<AppBundle> AppBundle::open(const QString& bundlePath)
{
    if (!isFolder(bundlePath))
        return std::nullopt;
    auto info = readInfo(bundlePath);
    if (!info)
        return std::nullopt;
    return AppBundle(bundlePath, std::move(*info));
}

std::optional<QString> AppBundle::executablePath() const
{
    const auto name = infoText(info_, executableKey);
    if (!name || name->isEmpty() || name->contains(u'/') || *name == "." || *name == "..")
        return std::nullopt;
    const QString path = path_ + "/" + executableFolderRelativePath + "/" + *name;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) == 0)
        return std::nullopt;
    return path;
}

} // namespace kelmar
