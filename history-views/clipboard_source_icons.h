#pragma once

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>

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

    // The process-wide lookup over the current XDG folders; never cleared.
    static ClipboardSourceIcons& shared();
    // $XDG_DATA_HOME/applications (default ~/.local/share), then $XDG_DATA_DIRS'
    // (default /usr/local/share:/usr/share).
    static QStringList applicationFolders();

    // The icon of the named application; nothing without a name or when no entry with
    // that exact name (case-sensitive) has a usable icon.
    std::optional<QIcon> icon(const std::optional<QString>& name);
    // Same, through the shared lookup.
    static std::optional<QIcon> iconFor(const std::optional<QString>& name) { return shared().icon(name); }

    // How many times the folders were read for an unknown name (for tests of the cache).
    int lookups() const { return lookups_; }

private:
    std::optional<QString> findIconName(const QString& name) const;

    QStringList folders_;
    QHash<QString, QIcon> cache_;
    QSet<QString> misses_;
    int lookups_ = 0;
};

} // namespace kelmar
