#include "platform/paths.h"

#include "platform/durable_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace

QString homeDirectory() { return QDir::cleanPath(QDir::homePath()); }

QString applicationSupportDirectory() { return xdgFolder(QStandardPaths::GenericDataLocation, ".local/share"); }
QString cachesDirectory() { return xdgFolder(QStandardPaths::GenericCacheLocation, ".cache"); }
QString configDirectory() { return xdgFolder(QStandardPaths::GenericConfigLocation, ".config"); }

QString runtimeDirectory()
{
    // Without XDG_RUNTIME_DIR Qt would make a folder of its own and warn about it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return privateTemporaryDirectory();
    // Qt accepts the folder only when it belongs to this user and is private (else it
    // uses a checked folder of its own).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime);
    return privateTemporaryDirectory();
}

QString privateTemporaryDirectory()
{
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStringLiteral("/tmp");
    const QString folder = QDir::cleanPath(base) + QStringLiteral("/kelmar-clipboard-%1").arg(getuid());
    (void)createPrivateFolder(folder);
    return folder;
}

} // namespace kelmar
