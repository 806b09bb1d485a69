/*
 * Finds an application's icon by matching the name against desktop entries in a catalog. Results
 * are remembered per name: found icons in cache_, and names without a usable icon in misses_. The
 * catalog is either owned (built from folders) or borrowed.
 */
#include "history-views/clipboard_source_icons.h"

#include "platform/desktop_entry_catalog.h"

#include <QDir>
#include <QFileInfo>

namespace kelmar {

namespace {

QIcon iconOf(const QString& iconValue)
{
    // An entry with no icon value has no icon.
    if (iconValue.isEmpty())
        return {};
    // An absolute path written by the entry itself names the icon's file.
    if (QDir::isAbsolutePath(iconValue))
        return QFileInfo(iconValue).isFile() ? QIcon(iconValue) : QIcon();
    // Any other value is looked up as a name in the current icon theme.
    return QIcon::fromTheme(iconValue);
}

} // namespace

ClipboardSourceIcons::ClipboardSourceIcons(QStringList applicationFolders)
    : ownCatalog_(std::make_unique<DesktopEntryCatalog>(std::move(applicationFolders))), catalog_(*ownCatalog_)
{
}

// The catalog is borrowed, so the caller must keep it alive for as long as this object exists.
ClipboardSourceIcons::ClipboardSourceIcons(DesktopEntryCatalog& catalog) : catalog_(catalog) {}

ClipboardSourceIcons& ClipboardSourceIcons::shared()
{
    // A function-local static, built on the first call over the shared catalog.
    static ClipboardSourceIcons lookup(DesktopEntryCatalog::shared());
    return lookup;
}

std::optional<QString> ClipboardSourceIcons::findIconName(const QString& name)
{
    // The first entry that lists the name and carries an icon value wins.
    for (const DesktopEntry& entry : catalog_.entries())
        if (entry.names.contains(name) && !entry.icon.isEmpty())
            return entry.icon;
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
    // lookups_ counts only real catalog searches. Cache hits and remembered misses do not reach
    // this line.
    ++lookups_;
    const auto iconName = findIconName(*name);
    const QIcon found = iconName ? iconOf(*iconName) : QIcon();
    if (found.isNull()) {
        // A name whose entry is missing, or whose icon fails to load, is remembered, so it is
        // searched only once.
        misses_.insert(*name);
        return std::nullopt;
    }
    cache_.insert(*name, found);
    return found;
}

} // namespace kelmar
