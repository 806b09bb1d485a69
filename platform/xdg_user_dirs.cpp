#include "platform/xdg_user_dirs.h"

#include "platform/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace kelmar {
namespace {

QString userFolder(QStandardPaths::StandardLocation location, const QString& usualName)
{
    return userFolderOfRecordedValue(QStandardPaths::writableLocation(location), homeDirectory(), usualName);
}

} // namespace

QString userFolderOfRecordedValue(const QString& recorded, const QString& home, const QString& usualName)
{
    const QString usual = home + QLatin1Char('/') + usualName;
    QString value;
    for (qsizetype i = 0; i < recorded.size(); ++i) {
        if (recorded[i] == QLatin1Char('\\') && i + 1 < recorded.size())
            ++i;
        value += recorded[i];
    }
    // Only a path from the root: Qt also counts ":/…" (its own resources) as absolute, and the
    // system would read a path holding a zero character only up to it.
    if (!value.startsWith(QLatin1Char('/')) || value.contains(QChar(u'\0')))
        return usual;
    value = QDir::cleanPath(value);
    return value == home ? usual : value;
}

QString picturesDirectory()
{
    return userFolder(QStandardPaths::PicturesLocation, QStringLiteral("Pictures"));
}

QString desktopDirectory()
{
    return userFolder(QStandardPaths::DesktopLocation, QStringLiteral("Desktop"));
}

} // namespace kelmar
