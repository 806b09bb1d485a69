/*
 * Collects the application desktop entries visible to the user and matches running programs to
 * them. refresh stamps every application folder and its subfolders with modification times and
 * rereads all entries only when the folder list, the system locale or a stamp differs from the
 * last read; entries() calls it on each use. Folders are read in order, the first file of each id
 * winning, and a hidden entry still claims its id. programPaths_ is rebuilt alongside entries_,
 * index for index, so findRunningApplication can compare canonical executable paths after trying
 * window classes.
 */
#include "platform/desktop_entry_catalog.h"

#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

namespace kelmar {
namespace {

// Desktop entries are small; anything much larger is not one.
constexpr qint64 maximumEntrySize = 256 * 1024;

QStringList dataDirectories()
{
    // An unset or empty XDG_DATA_DIRS falls back to the two standard folders; relative entries are
    // dropped.
    QString configured = qEnvironmentVariable("XDG_DATA_DIRS");
    if (configured.isEmpty())
        configured = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders;
    for (const QString& folder : configured.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    return folders;
}

// The folder and every folder below it, with their modification times.
void stampFolders(const QString& folder, std::vector<std::pair<QString, QDateTime>>& stamps)
{
    const QFileInfo info(folder);
    // A missing folder is still stamped, with an invalid time, so its later creation counts as a
    // change.
    stamps.emplace_back(folder, info.isDir() ? info.lastModified() : QDateTime());
    if (!info.isDir())
        return;
    // Subfolders are stamped because adding a file in a nested folder does not touch the parent's
    // time.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString sub = it.next();
        stamps.emplace_back(sub, QFileInfo(sub).lastModified());
    }
}

QString canonicalProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    // Bare names are looked up on PATH; the canonical path resolves links, so differently linked
    // paths to one file compare equal.
    const QString path = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool containsIgnoringCase(const QStringList& names, const QString& name)
{
    return !name.isEmpty() && names.contains(name, Qt::CaseInsensitive);
}

} // namespace

QStringList DesktopEntryCatalog::applicationFolders()
{
    // The user's own folder comes first, so its entries shadow system ones of the same id.
    QStringList folders{applicationSupportDirectory() + QStringLiteral("/applications")};
    for (const QString& data : dataDirectories())
        folders.append(QDir::cleanPath(data) + QStringLiteral("/applications"));
    folders.removeDuplicates();
    return folders;
}

DesktopEntryCatalog::DesktopEntryCatalog(QStringList folders) : fixedFolders_(std::move(folders)) {}

DesktopEntryCatalog& DesktopEntryCatalog::shared()
{
    static DesktopEntryCatalog catalog;
    return catalog;
}

const std::vector<DesktopEntry>& DesktopEntryCatalog::entries()
{
    refresh();
    return entries_;
}

void DesktopEntryCatalog::refresh()
{
    // Given folders stay fixed; otherwise the list is recomputed each time, so a changed
    // XDG_DATA_DIRS is noticed.
    const QStringList folders = fixedFolders_ ? *fixedFolders_ : applicationFolders();
    const QString locale = QLocale::system().name();
    std::vector<std::pair<QString, QDateTime>> stamps;
    for (const QString& folder : folders)
        stampFolders(folder, stamps);
    if (folders == folders_ && locale == locale_ && stamps == folderStamps_)
        return;

    folders_ = folders;
    locale_ = locale;
    folderStamps_ = std::move(stamps);
    entries_ = readEntries(folders, locale);
    programPaths_.clear();
    // programPaths_[i] belongs to entries_[i]; findRunningApplication relies on that pairing.
    for (const DesktopEntry& entry : entries_)
        programPaths_.emplace_back(canonicalProgram(entry.program), canonicalProgram(entry.tryExec));
}

std::vector<DesktopEntry> DesktopEntryCatalog::readEntries(const QStringList& folders, const QString& locale)
{
    std::vector<DesktopEntry> entries;
    QSet<QString> seenIDs;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        // Sorting makes the choice between same-id files within one folder repeatable, as with
        // a-b.desktop and a/b.desktop.
        files.sort();
        for (const QString& file : files) {
            // The file id: the path below the folder with "/" turned into "-".
            QString id = QDir(folder).relativeFilePath(file);
            id.replace(u'/', u'-');
            if (seenIDs.contains(id))
                continue;
            QFile entryFile(file);
            // Oversized or unreadable files are skipped without claiming their id.
            if (entryFile.size() > maximumEntrySize || !entryFile.open(QIODevice::ReadOnly))
                continue;
            const auto entry = DesktopEntry::parse(entryFile.readAll(), id, locale);
            // A file that fails to parse does not claim its id, so a later folder's entry of that
            // id still counts.
            if (!entry)
                continue;
            seenIDs.insert(id);
            if (!entry->hidden)
                entries.push_back(*entry);
        }
    }
    return entries;
}

std::optional<DesktopEntry> DesktopEntryCatalog::findRunningApplication(const QString& executablePath,
                                                                        const QStringList& windowClasses)
{
    const std::vector<DesktopEntry>& all = entries();

    // Matches go from strongest to weakest: StartupWMClass, the file id, the executable path, then
    // the file name alone; within each, the first entry in catalog order wins.
    for (const DesktopEntry& entry : all)
        if (containsIgnoringCase(windowClasses, entry.startupWMClass))
            return entry;

    for (const DesktopEntry& entry : all) {
        // For org.gnome.TextEditor.desktop the stem is org.gnome.TextEditor and its last part
        // TextEditor; either may match a window class, ignoring case.
        const QString stem = entry.id.chopped(QStringLiteral(".desktop").size());
        if (containsIgnoringCase(windowClasses, stem) || containsIgnoringCase(windowClasses, stem.section(u'.', -1)))
            return entry;
    }

    if (executablePath.isEmpty())
        return std::nullopt;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& [program, tryExec] = programPaths_[i];
        if ((!program.isEmpty() && program == executablePath) || (!tryExec.isEmpty() && tryExec == executablePath))
            return all[i];
    }
    const QString executableName = QFileInfo(executablePath).fileName();
    for (const DesktopEntry& entry : all) {
        // File names alone are compared, so /opt/x/firefox matches an entry whose Exec starts
        // plain firefox.
        if (!entry.program.isEmpty() && QFileInfo(entry.program).fileName() == executableName)
            return entry;
    }
    return std::nullopt;
}

} // namespace kelmar
