#pragma once

#include "platform/desktop_entry_catalog.h"

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kelmar {

// Finds the icon of the application a copy came from by the application's name as the
// record stores it. The name is only compared with the names ("Name" and its translations)
// of the desktop entries found by listing the "applications" folders of $XDG_DATA_HOME
// and $XDG_DATA_DIRS; it is never turned into a path. The entry's icon comes from the icon
// theme, or from the file an absolute "Icon" value names. Hits and misses are remembered.
class ClipboardSourceIcons final {
public:
    // Looks in these "applications" folders, in order of precedence.
    explicit ClipboardSourceIcons(QStringList applicationFolders);
    // Looks in the entries of this catalog.
    explicit ClipboardSourceIcons(DesktopEntryCatalog& catalog);

    // The process-wide lookup over the shared catalog of installed applications; its
    // icons and misses are never forgotten.
    static ClipboardSourceIcons& shared();

    // The icon of the named application; nothing without a name or when no entry with
    // that exact name (case-sensitive) has a usable icon.
    std::optional<QIcon> icon(const std::optional<QString>& name);
    // Same, through the shared lookup.
    static std::optional<QIcon> iconFor(const std::optional<QString>& name) { return shared().icon(name); }

    // How many times the entries were searched for an unknown name (for tests of the cache).
    int lookups() const { return lookups_; }

private:
    std::optional<QString> findIconName(const QString& name);

    // The entries, kept parsed and read again only when a folder changes: the shared
    // catalog, or one of the folders given.
    std::unique_ptr<DesktopEntryCatalog> ownCatalog_;
    DesktopEntryCatalog& catalog_;
    QHash<QString, QIcon> cache_;
    QSet<QString> misses_;
    int lookups_ = 0;
};

} // namespace kelmar
