#pragma once

// A fresh home for a benchmark, so that it never reads or writes the user's history,
// settings or caches.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace kelmar::bench {

// Points HOME and the per-user XDG folders into the temporary folder, and renders
// offscreen unless a platform was chosen. Call before the application object is made.
// False when the temporary folder could not be made.
inline bool useThrowawayHome(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    for (const auto& [variable, below] : {std::pair{"XDG_DATA_HOME", ".local/share"},
                                          std::pair{"XDG_CONFIG_HOME", ".config"},
                                          std::pair{"XDG_CACHE_HOME", ".cache"}}) {
        const QString folder = home.path() + QLatin1Char('/') + QLatin1String(below);
        QDir().mkpath(folder);
        qputenv(variable, folder.toUtf8());
    }
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

// Renders offscreen on one 1920 × 1080 screen at 96 dpi, as views placed on a screen
// need, unless a platform was chosen. Call before the application object is made.
inline void useOffscreenDesktopScreen(const QTemporaryDir& home)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !home.isValid())
        return;
    QFile screens(home.filePath(QStringLiteral("screens.json")));
    if (screens.open(QIODevice::WriteOnly))
        screens.write(R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
}

} // namespace kelmar::bench
