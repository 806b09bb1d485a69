#pragma once

// A fresh home for a benchmark, so that it never reads or writes the user's history,
// settings or caches.
#include <QByteArray>
#include <QDir>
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

} // namespace kelmar::bench
