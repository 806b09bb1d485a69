/*
 * Tells the desktop about the program by writing its desktop entry, its icon and its default URL
 * handler in mimeapps.list, each only when the bytes differ. registerRunningApplication finds the
 * application folder and calls registerProgram. registerProgram reads the template and icon from
 * the resources, builds the entry with entryFor, checks who can change the program's path, and may
 * rebuild the entry for a launcher link. It then writes the entry, the icon and mimeapps.list in
 * that order. withDefaultHandler edits mimeapps.list line by line. Every failure carries a code, a
 * path and the file layer's detail, which description turns into one sentence.
 */
#include "platform/desktop_integration.h"

#include "platform/desktop_entry.h"
#include "platform/durable_file.h"
#include "platform/main_bundle.h"
#include "platform/paths.h"
#include "platform/log_categories.h"
#include "platform/posix_error.h"
#include "platform/program_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace kelmar {
namespace {

using Lines = QList<QByteArray>;

// The key of a "key=value" line, blanks around it ignored; empty for other lines.
QByteArray keyOf(const QByteArray& line)
{
    // equals > 0, so a line that starts with "=" has no key. Example: " Exec = foo" gives "Exec".
    const qsizetype equals = line.indexOf('=');
    return equals > 0 ? line.left(equals).trimmed() : QByteArray();
}

// Any line whose first non-blank character is "[" counts as a header, whatever follows it.
bool isGroupHeader(const QByteArray& line) { return line.trimmed().startsWith('['); }

// Splits a file into lines, remembering whether the last one was ended.
Lines splitLines(const QByteArray& bytes, bool* endsWithBreak)
{
    *endsWithBreak = bytes.isEmpty() || bytes.endsWith('\n');
    // Example: "a\nb\n" splits into "a", "b", "", and the trailing empty piece is dropped. Empty
    // input gives one empty piece, which is removed, so no lines.
    Lines lines = bytes.split('\n');
    if (*endsWithBreak)
        lines.removeLast();
    return lines;
}

QByteArray joinLines(const Lines& lines, bool endsWithBreak)
{
    QByteArray bytes = lines.join('\n');
    // An empty list stays empty bytes even when a break is wanted, so an emptied file gets no lone
    // newline.
    if (endsWithBreak && !lines.isEmpty())
        bytes.append('\n');
    return bytes;
}

DesktopIntegrationError failure(DesktopIntegrationError::Code code, const QString& path, const QString& detail = {})
{
    return DesktopIntegrationError{code, path, detail};
}

// Writes the bytes unless the file holds exactly them already; true when it wrote.
Expected<bool, DesktopIntegrationError> writeIfDifferent(const QString& path, const QByteArray& bytes)
{
    // Only a missing file (ENOENT) counts as new. Any other read failure stops here, so a file
    // that could not be read is never overwritten.
    const auto existing = readWholeFile(path);
    if (existing && *existing == bytes)
        return false;
    if (!existing && existing.error().posixError != ENOENT)
        return unexpected(failure(DesktopIntegrationError::Code::readFailed, path, existing.error().description()));
    if (auto folder = createPrivateFolder(QFileInfo(path).path()); !folder)
        return unexpected(failure(DesktopIntegrationError::Code::writeFailed, path, folder.error().description()));
    if (auto written = writeFileAtomically(path, bytes); !written)
        return unexpected(failure(DesktopIntegrationError::Code::writeFailed, path, written.error().description()));
    return true;
}

Expected<QByteArray, DesktopIntegrationError> readResource(const QString& resourcesFolder, const char* name)
{
    const QString path = resourcesFolder + u'/' + QLatin1String(name);
    auto bytes = readWholeFile(path);
    if (!bytes)
        return unexpected(failure(DesktopIntegrationError::Code::missingResource, path, bytes.error().description()));
    return *bytes;
}

} // namespace

// Each code picks a sentence whose %1 is the path. The detail, when present, follows after one
// space.
QString DesktopIntegrationError::description() const
{
    QString text;
    switch (code) {
    case Code::unwritablePath:
        text = QStringLiteral("The program path %1 cannot be written safely into a desktop entry, so the desktop was not told about it.");
        break;
    case Code::changeableByOthers:
        text = QStringLiteral("Other users can change a folder on the program path %1, so the desktop entry, the URL handler "
                              "and the icon were left as they are.");
        break;
    case Code::missingResource:
        text = QStringLiteral("The resource %1 that the desktop entry needs could not be read.");
        break;
    case Code::readFailed:
        text = QStringLiteral("The file %1 could not be read, so it was left as it is.");
        break;
    case Code::writeFailed:
        text = QStringLiteral("The file %1 could not be written.");
        break;
    }
    text = text.arg(path);
    if (!detail.isEmpty())
        text += u' ' + detail;
    return text;
}

DesktopIntegrationPlaces DesktopIntegrationPlaces::forCurrentUser()
{
    // The applications, icons and launchers folders all hang off the application support
    // directory. mimeapps.list lives in the config directory.
    const QString data = applicationSupportDirectory();
    return DesktopIntegrationPlaces{data + QStringLiteral("/applications"),
                                    data + QStringLiteral("/icons/hicolor/scalable/apps"),
                                    configDirectory() + QStringLiteral("/mimeapps.list"),
                                    data + u'/' + QLatin1String(applicationDomain) + QStringLiteral("/Launchers")};
}

Expected<QByteArray, DesktopIntegrationError> DesktopIntegration::entryFor(const QByteArray& entryTemplate,
                                                                           const QString& programPath)
{
    // The path must be absolute, and both the Exec quoting and the string-value escaping must
    // accept it. Any failure is reported as unwritablePath with the path itself.
    const auto program = DesktopEntry::execArgument(programPath);
    const auto tryExec = DesktopEntry::stringValue(programPath);
    if (!QDir::isAbsolutePath(programPath) || !program || !tryExec)
        return unexpected(failure(DesktopIntegrationError::Code::unwritablePath, programPath));

    // The values this program sets; every other line of the template's main group stays.
    const QList<std::pair<QByteArray, QByteArray>> wanted{
        {"Exec", program->toUtf8() + " %u"},
        {"TryExec", tryExec->toUtf8()},
        {"Icon", QByteArray(iconName)},
        {"NoDisplay", "false"},
    };
    bool endsWithBreak = true;
    // The output starts with its own header, so template lines before the main group and every
    // other group are dropped.
    Lines entry{"[Desktop Entry]"};
    bool inMainGroup = false;
    QList<QByteArray> written;
    for (const QByteArray& line : splitLines(entryTemplate, &endsWithBreak)) {
        if (isGroupHeader(line)) {
            // Only the main group is taken; the template's notes above it are not.
            inMainGroup = line.trimmed() == "[Desktop Entry]";
            continue;
        }
        // Blank lines and comment lines of the main group are not carried over.
        if (!inMainGroup || line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        const QByteArray key = keyOf(line);
        // Keys are compared after trimming, so "Exec[de]" is not "Exec" and stays. A wanted key
        // replaces its first occurrence in place, and later ones are dropped. Example: Exec=a,
        // Icon=x, Exec=b gives the new Exec line first, then Icon=<iconName>, and no second Exec.
        const auto replacement = std::find_if(wanted.cbegin(), wanted.cend(), [&key](const auto& pair) { return pair.first == key; });
        if (replacement == wanted.cend()) {
            entry.append(line);
        } else if (!written.contains(key)) {
            entry.append(key + '=' + replacement->second);
            written.append(key);
        }
    }
    // Wanted keys missing from the template are appended after the kept lines, in the list's
    // order.
    for (const auto& [key, value] : wanted) {
        if (!written.contains(key))
            entry.append(key + '=' + value);
    }
    return joinLines(entry, true);
}

std::optional<QByteArray> DesktopIntegration::withDefaultHandler(const std::optional<QByteArray>& mimeApps,
                                                                 const QByteArray& type, const QByteArray& desktopId)
{
    static const QByteArray groupName = "[Default Applications]";
    const QByteArray wantedLine = type + '=' + desktopId;
    bool endsWithBreak = true;
    Lines lines = splitLines(mimeApps.value_or(QByteArray()), &endsWithBreak);

    qsizetype groupStart = -1; // the header line
    qsizetype groupEnd = -1;   // one past the group's last key line
    qsizetype found = -1;
    bool duplicatesRemoved = false;
    // Only the first [Default Applications] group is examined: scanning stops at the next header
    // after it. Lines without a key do not extend groupEnd, so an added line lands right after the
    // last key line.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isGroupHeader(lines[i])) {
            if (groupStart >= 0)
                break;
            if (lines[i].trimmed() == groupName) {
                groupStart = i;
                groupEnd = i + 1;
            }
            continue;
        }
        if (groupStart < 0)
            continue;
        const QByteArray key = keyOf(lines[i]);
        if (key.isEmpty())
            continue;
        groupEnd = i + 1;
        if (key != type)
            continue;
        if (found < 0) {
            found = i;
        } else {
            // A later line of the same key would override ours in some readers. When it is
            // the file's last line, the line now last keeps the line break it had.
            if (i == lines.size() - 1)
                endsWithBreak = true;
            // i is stepped back so that the line moved into this slot is still examined.
            lines.removeAt(i--);
            --groupEnd;
            duplicatesRemoved = true;
        }
    }

    if (found >= 0) {
        // Text after the first "=", trimmed. Both "app.desktop" and "app.desktop;" count as
        // already set. Any removed duplicate forces a rewrite anyway.
        const QByteArray value = lines[found].mid(lines[found].indexOf('=') + 1).trimmed();
        if (!duplicatesRemoved && (value == desktopId || value == desktopId + ';'))
            return std::nullopt;
        lines[found] = wantedLine;
    } else if (groupStart >= 0) {
        // Inserting at the very end of the file makes the new line the last, so it gets a break.
        endsWithBreak = endsWithBreak || groupEnd == lines.size();
        lines.insert(groupEnd, wantedLine);
    } else {
        endsWithBreak = true;
        // A blank line separates the new group from non-blank text above it. An empty file gets
        // just the group.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(groupName);
        lines.append(wantedLine);
    }
    return joinLines(lines, endsWithBreak);
}

Expected<DesktopIntegrationChanges, DesktopIntegrationError>
DesktopIntegration::registerProgram(const QString& programPath, const QString& resourcesFolder,
                                    const DesktopIntegrationPlaces& places)
{
    // The template is read and the entry built before the ownership check. Nothing is written
    // until every check has passed.
    const auto entryTemplate = readResource(resourcesFolder, entryTemplateResource);
    if (!entryTemplate)
        return unexpected(entryTemplate.error());
    auto entry = entryFor(*entryTemplate, programPath);
    if (!entry)
        return unexpected(entry.error());
    // Checked on the real program path, even when a launcher link is used below.
    if (const auto changeable = ProgramLocation::changeableByOthers(programPath))
        return unexpected(failure(DesktopIntegrationError::Code::changeableByOthers, programPath,
                                  QStringLiteral("The first one is %1.").arg(*changeable)));
    // With a launchers folder, a path containing "%" is swapped for a link path without it, and
    // the entry is built again for that path. With no launchers folder, the first entry, with the
    // path escaped, is kept.
    if (programPath.contains(u'%') && !places.launchersFolder.isEmpty()) {
        const auto launcher = ProgramLocation::pathWithoutPercent(programPath, places.launchersFolder);
        if (!launcher)
            return unexpected(failure(DesktopIntegrationError::Code::writeFailed, places.launchersFolder, launcher.error()));
        entry = entryFor(*entryTemplate, *launcher);
        if (!entry)
            return unexpected(entry.error());
    }
    const auto icon = readResource(resourcesFolder, iconResource);
    if (!icon)
        return unexpected(icon.error());

    DesktopIntegrationChanges changes;
    // Entry, then icon, then mimeapps.list. A later failure returns only the error, so files
    // already written are not reported in the changes.
    const auto entryWritten = writeIfDifferent(places.applicationsFolder + u'/' + QLatin1String(desktopFileId), *entry);
    if (!entryWritten)
        return unexpected(entryWritten.error());
    changes.entry = *entryWritten;
    const auto iconWritten = writeIfDifferent(places.iconsFolder + u'/' + QLatin1String(iconName) + QStringLiteral(".svg"), *icon);
    if (!iconWritten)
        return unexpected(iconWritten.error());
    changes.icon = *iconWritten;

    // A mimeapps.list that is a link (kept with other dotfiles) is edited where it leads.
    QString mimeAppsPath = places.mimeAppsList;
    // A link whose target does not exist has no canonical path, so the link itself is used.
    if (const QFileInfo info(mimeAppsPath); info.isSymLink() && !info.canonicalFilePath().isEmpty())
        mimeAppsPath = info.canonicalFilePath();
    std::optional<QByteArray> mimeApps;
    if (auto bytes = readWholeFile(mimeAppsPath))
        mimeApps = *bytes;
    else if (bytes.error().posixError != ENOENT)
        return unexpected(failure(DesktopIntegrationError::Code::readFailed, mimeAppsPath, bytes.error().description()));
    // No result means the file already names this entry. Then nothing is stat'ed or written, and
    // defaultHandler stays false.
    if (const auto updated = withDefaultHandler(mimeApps, urlSchemeType, desktopFileId)) {
        // The file is the user's: the new one keeps the old one's permissions.
        struct stat before {};
        const QByteArray encodedPath = QFile::encodeName(mimeAppsPath);
        const bool existed = ::stat(encodedPath.constData(), &before) == 0;
        const auto written = writeIfDifferent(mimeAppsPath, *updated);
        if (!written)
            return unexpected(written.error());
        changes.defaultHandler = *written;
        // Only the permission bits (0777) are reapplied, and only when the file existed before. A
        // failure is only logged; the result still counts as written.
        if (existed && ::chmod(encodedPath.constData(), before.st_mode & 0777) != 0)
            qCWarning(lcPlatform).noquote() << "The permissions of" << mimeAppsPath << "could not be kept:" << PosixError{errno}.text();
    }
    return changes;
}

void DesktopIntegration::registerRunningApplication()
{
    // Without an application folder, or with one that names no program, nothing is registered, and
    // one log line says why.
    const auto bundle = MainBundle::current();
    qCInfo(lcPlatform).noquote() << "Kelmar Clipboard" << MainBundle::versionDescription(bundle)
                                 << (bundle ? QStringLiteral("from %1").arg(bundle->path()) : QString());
    if (!bundle) {
        qCInfo(lcPlatform) << "The desktop entry and the kelmar-clipboard URL handler are left as they are.";
        return;
    }
    const auto program = bundle->executablePath();
    if (!program) {
        qCWarning(lcPlatform) << "The application folder names no program; the desktop was not told about it.";
        return;
    }
    // The template and the icon are taken from the folder's Contents/Resources.
    const auto changes = registerProgram(*program, bundle->path() + QStringLiteral("/Contents/Resources"),
                                         DesktopIntegrationPlaces::forCurrentUser());
    if (!changes) {
        qCWarning(lcPlatform).noquote() << changes.error().description();
        return;
    }
    QStringList written;
    if (changes->entry)
        written << QStringLiteral("the desktop entry");
    if (changes->icon)
        written << QStringLiteral("the icon");
    if (changes->defaultHandler)
        written << QStringLiteral("the kelmar-clipboard URL handler");
    // Only files actually written are named. When everything was already in place, nothing is
    // logged.
    if (!written.isEmpty())
        qCInfo(lcPlatform).noquote() << "Desktop integration: wrote" << written.join(QStringLiteral(", "));
}

} // namespace kelmar
