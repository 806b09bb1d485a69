#include "history-views/clipboard_source_icons.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace kelmar {

namespace {

// The names and the icon of one desktop entry of an application.
struct EntryNames {
    QStringList names; // Name and every Name[locale]
    QString icon;
    bool application = false;
    bool hidden = false;
};

EntryNames readEntry(const QString& path)
{
    EntryNames entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return entry;
    bool inMainGroup = false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name") || (key.startsWith(QLatin1String("Name[")) && key.endsWith(QLatin1Char(']'))))
            entry.names.append(value);
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Type"))
            entry.application = value == QLatin1String("Application");
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
    }
    return entry;
}

QIcon iconOf(const QString& iconValue)
{
    if (iconValue.isEmpty())
        return {};
    // An absolute path written by the entry itself names the icon's file.
    if (QDir::isAbsolutePath(iconValue))
        return QFileInfo(iconValue).isFile() ? QIcon(iconValue) : QIcon();
    return QIcon::fromTheme(iconValue);
}

} // namespace

ClipboardSourceIcons::ClipboardSourceIcons(QStringList applicationFolders) : folders_(std::move(applicationFolders)) {}

ClipboardSourceIcons& ClipboardSourceIcons::shared()
{
    static ClipboardSourceIcons lookup(applicationFolders());
    return lookup;
}

QStringList ClipboardSourceIcons::applicationFolders()
{
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append(dataHome + QStringLiteral("/applications"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            folders.append(QDir::cleanPath(dir) + QStringLiteral("/applications"));
    folders.removeDuplicates();
    return folders;
}

std::optional<QString> ClipboardSourceIcons::findIconName(const QString& name) const
{
    // A desktop file id seen in an earlier folder hides the same id further down.
    QSet<QString> seenIDs;
    for (const QString& folder : folders_) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QString id = QDir(folder).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIDs.contains(id))
                continue;
            seenIDs.insert(id);
            const EntryNames entry = readEntry(path);
            if (!entry.application || entry.hidden || !entry.names.contains(name))
                continue;
            if (!entry.icon.isEmpty())
                return entry.icon;
        }
    }
    return std::nullopt;
}

std::optional<QIcon> ClipboardSourceIcons::icon(const std::optional<QString>& name)
{
    if (!name || name->isEmpty())
        return std::nullopt;
    if (misses_.contains(*name))
        return std::nullopt;
    if (const auto hit = cache_.constFind(*name); hit != cache_.constEnd())
        return *hit;
    ++lookups_;
    const auto iconName = findIconName(*name);
    const QIcon found = iconName ? iconOf(*iconName) : QIcon();
    if (found.isNull()) {
        misses_.insert(*name);
        return std::nullopt;
    }
    cache_.insert(*name, found);
    return found;
}

} // namespace kelmar
