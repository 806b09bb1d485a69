#pragma once

#include "platform/desktop_entry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kelmar {

// The applications installed for this user: the desktop entries in the
// "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS. Names found in the
// entries or in windows are only compared, never turned into paths.
class DesktopEntryCatalog final {
public:
    // The "applications" folders in order of precedence: $XDG_DATA_HOME's
    // (default ~/.local/share), then those of $XDG_DATA_DIRS (default
    // /usr/local/share:/usr/share).
    static QStringList applicationFolders();

    // The visible application entries of these folders, in order of precedence:
    // within the folders a desktop file id seen first hides the same id further down
    // (a hidden entry hides it without showing itself). locale as for DesktopEntry::parse.
    static std::vector<DesktopEntry> readEntries(const QStringList& folders, const QString& locale);

    // A catalog of the current folders (looked up again on each read), or of these
    // folders only; in both, entries are read again when a folder or the language changed.
    DesktopEntryCatalog() = default;
    explicit DesktopEntryCatalog(QStringList folders);

    // The catalog of the current folders and language. For the GUI thread.
    static DesktopEntryCatalog& shared();

    // Every visible application entry of the current folders (see readEntries).
    const std::vector<DesktopEntry>& entries();

    // The entry of a running program, from its executable (as /proc/PID/exe names it)
    // and its window's WM_CLASS instance and class names. In this order: an entry
    // whose StartupWMClass is one of the class names; an entry whose file id (or its
    // last dotted part) is one of them; an entry whose Exec or TryExec program is the
    // executable; an entry whose program has the executable's file name. Case is
    // ignored when class names are compared. None when nothing matches.
    std::optional<DesktopEntry> findRunningApplication(const QString& executablePath, const QStringList& windowClasses);

private:
    // Reads the folders again when they or the language are not those last read.
    void refresh();

    std::optional<QStringList> fixedFolders_;
    QStringList folders_;
    QString locale_;
    std::vector<std::pair<QString, QDateTime>> folderStamps_;
    std::vector<DesktopEntry> entries_;
    // Per entry: its Exec and TryExec programs as real paths (empty when not found).
    std::vector<std::pair<QString, QString>> programPaths_;
};

} // namespace kelmar
