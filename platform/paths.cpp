#include "platform/paths.h"

#include "platform/durable_file.h"

#include <QDir>

#include <unistd.h>

namespace kelmar {
namespace {

QString xdgFolder(const char* variable, const char* fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(homeDirectory() + "/" + fallbackBelowHome);
}

} // namespace

QString homeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
}

QString applicationSupportDirectory() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
QString cachesDirectory() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
QString configDirectory() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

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
