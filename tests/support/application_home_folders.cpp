/*
 * Prepares a temporary folder to act as the home of a launched application, and builds the
 * environment that points the application at it. prepareApplicationHomeFolders must run first so
 * that the folders the environment names exist, with an owner-only runtime folder and a 32-byte
 * key file only the owner can read. applicationHomeEnvironment then points HOME, the XDG folders
 * and TMPDIR inside the root and forces the X11 platform on the given display.
 */
#include "support/application_home_folders.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace kelmar::testing {

void prepareApplicationHomeFolders(const QString& root)
{
    // mkpath makes any missing parent folders, so ".local/share" needs one call; folders that
    // already exist are left as they are.
    for (const char* sub : {".config", ".local/share", ".cache", "tmp", "run"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    ::chmod(QFile::encodeName(root + QStringLiteral("/run")).constData(), 0700);
    const QString keyFolder = root + QStringLiteral("/.local/share/Kelmar Clipboard Encryption");
    QDir().mkpath(keyFolder);
    QFile key(keyFolder + QStringLiteral("/master-key-v1"));
    // WriteOnly truncates any key file left from an earlier run, so the file always holds exactly
    // these 32 bytes.
    if (key.open(QIODevice::WriteOnly)) {
        key.write(QByteArray(32, '\x5a'));
        key.close();
    }
    ::chmod(QFile::encodeName(key.fileName()).constData(), 0600);
}

QProcessEnvironment applicationHomeEnvironment(const QString& root, const QString& display)
{
    // Starts from this process's environment so that PATH and the like carry over; only the
    // variables set below are replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/.local/state"));
    // The programs log to the journal or their log file; the tests read it as it comes,
    // on standard error too.
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    environment.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // With WAYLAND_DISPLAY removed and QT_QPA_PLATFORM set to xcb, the application opens on the
    // given X display even when the test itself runs in a Wayland session.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

} // namespace kelmar::testing
