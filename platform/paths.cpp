#include "platform/paths.h"

#include "platform/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <atomic>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// A base folder as Qt reads it from its XDG variable, kept only when it is an absolute
// path (the XDG rules ignore relative values, which Qt passes on); else the usual folder
// below the home folder.
QString xdgFolder(QStandardPaths::StandardLocation location, const char* fallbackBelowHome)
{
    const QString value = QStandardPaths::writableLocation(location);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(homeDirectory() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

// Another local user can create anything in /tmp first, so a folder there is used only
// when it is a real folder (no link), this user's own and closed to everyone else.
bool isOwnPrivateFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// Makes the folder when it is missing; whether it is now this user's private folder.
bool claimPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0)
        (void)::chmod(name.constData(), 0700); // whatever the umask
    else if (errno != EEXIST)
        return false;
    return isOwnPrivateFolder(path);
}

// Whether something stands at the path (a folder, file or link of anyone).
bool isTaken(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString temporaryBase()
{
    const QString base = qEnvironmentVariable("TMPDIR");
    return QDir::cleanPath(base.isEmpty() || !QDir::isAbsolutePath(base) ? QStringLiteral("/tmp") : base);
}

// The usual name of this user's temporary folder; the same in every process.
QString sharedTemporaryFolder()
{
    return temporaryBase() + QStringLiteral("/kelmar-clipboard-%1").arg(::geteuid());
}

// A private folder below the caches folder, for when the shared temporary name is taken.
QString homeFallbackFolder(const char* name)
{
    const QString folder = cachesDirectory() + QLatin1Char('/') + QLatin1String(applicationDomain) + QLatin1Char('/')
        + QLatin1String(name);
    (void)QDir().mkpath(folder);
    (void)QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

} // namespace

QString homeDirectory() { return QDir::cleanPath(QDir::homePath()); }

QString applicationSupportDirectory() { return xdgFolder(QStandardPaths::GenericDataLocation, ".local/share"); }
QString cachesDirectory() { return xdgFolder(QStandardPaths::GenericCacheLocation, ".cache"); }
QString configDirectory() { return xdgFolder(QStandardPaths::GenericConfigLocation, ".config"); }

QString stateDirectory()
{
    // Qt 6.4 has no standard location for it yet.
    const QString value = qEnvironmentVariable("XDG_STATE_HOME");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(homeDirectory() + QStringLiteral("/.local/state"));
}

QString runtimeDirectory()
{
    // Without XDG_RUNTIME_DIR Qt would make a folder of its own and warn about it. The
    // single-instance lock lives here, so every process must find the same folder: when
    // the shared temporary name is taken, a folder in the home is used, never a random one.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return runtimeFallbackDirectory();
    // Qt accepts the folder only when it belongs to this user and is private (else it
    // uses a checked folder of its own).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime);
    return runtimeFallbackDirectory();
}

QString runtimeFallbackDirectory()
{
    const QString shared = sharedTemporaryFolder();
    if (claimPrivateFolder(shared))
        return shared;
    const QString folder = homeFallbackFolder("runtime");
    // Only something another user (or an accident) left there is worth a word; a
    // temporary folder that cannot hold folders at all is not.
    static std::atomic<bool> told = false;
    if (isTaken(shared) && !told.exchange(true))
        qCWarning(lcPlatform) << "The shared temporary folder" << shared
                              << "is not this user's private folder; the runtime folder is" << folder << "instead";
    return folder;
}

QString privateTemporaryDirectory()
{
    // A fresh folder made because the shared name was taken is kept for the whole run, so
    // files staged in it are found again.
    static QMutex mutex;
    static QString rememberedBase;
    static QString remembered;
    const QMutexLocker lock(&mutex);
    const QString base = temporaryBase();
    if (rememberedBase == base && isOwnPrivateFolder(remembered))
        return remembered;
    const QString shared = sharedTemporaryFolder();
    if (claimPrivateFolder(shared))
        return shared;
    QByteArray pattern = QFile::encodeName(shared + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data()) && isOwnPrivateFolder(QFile::decodeName(pattern)))
        remembered = QFile::decodeName(pattern);
    else
        remembered = homeFallbackFolder("tmp");
    rememberedBase = base;
    if (isTaken(shared))
        qCWarning(lcPlatform) << "The shared temporary folder" << shared << "is not this user's private folder; using"
                          << remembered << "for this run";
    return remembered;
}

} // namespace kelmar
