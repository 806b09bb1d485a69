/*
 * Checks and unpacks zip archives through a loaded archive library. EntryChecker applies the rules
 * to each header in order, remembering in a map the paths earlier entries made; forEachEntry opens
 * the archive, passes every header through a new checker and hands each entry that passes to a
 * visitor. SafeArchive::list collects the checked paths; extract lists the whole archive first,
 * then reads it again with a fresh checker, writing each entry through FolderWriter, which opens
 * every folder step by descriptor without following links and sets folder permissions last. Every
 * failure is a SafeArchiveError, rendered as an English message by description.
 */
#include "platform/safe_archive.h"

#include "platform/archive_library.h"
#include "platform/error_detail.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"
#include "platform/posix_error.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelmar {
namespace {

using ArchiveReader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// An entry carrying either bit is refused outright rather than stripped.
constexpr mode_t setIdBits = S_ISUID | S_ISGID;
// Only the read, write and execute bits of owner, group and others are kept; the sticky bit is
// dropped.
constexpr mode_t permissionBits = 0777;

// Replaces C0 controls and DEL with U+FFFD so a quoted entry name cannot break the message it
// appears in.
QString printable(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar(0xFFFD);
    }
    return out;
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0);
    });
}

// One entry, after its header passed the rules.
struct CheckedEntry final {
    enum class Type { directory, file, link };
    Type type = Type::file;
    QStringList parts; // the path split at "/", empty and "." parts dropped
    mode_t mode = 0;
    QString linkTarget;
};

// Applies the rules to each header in archive order, remembering what earlier entries
// made, so that a later entry can neither replace nor write through an earlier one.
class EntryChecker final {
public:
    EntryChecker(const ArchiveLibrary& library, const SafeArchiveRules& rules, QString archivePath)
        : library_(library), rules_(rules), archivePath_(std::move(archivePath))
    {
    }

    // The count rises before any other rule, so with maximumEntries 3 the fourth header is refused
    // whatever it holds.
    Expected<CheckedEntry, SafeArchiveError> check(archive_entry* entry)
    {
        ++count_;
        if (count_ > rules_.maximumEntries)
            return refuse(SafeArchiveError::Kind::tooManyEntries, {}, rules_.maximumEntries);

        const char* utf8 = library_.entryPathnameUtf8(entry);
        // A name not available as UTF-8 is reported with a placeholder instead of its raw bytes.
        if (!utf8)
            return refuse(SafeArchiveError::Kind::unsafePath, QStringLiteral("(not valid text)"));
        const QString path = QString::fromUtf8(utf8);

        // Tested on the raw text, because splitting drops empty parts and would turn "/x" into
        // just "x".
        if (path.startsWith(u'/') || path.contains(u'\\') || hasControlCharacter(path))
            return refuse(SafeArchiveError::Kind::unsafePath, path);
        QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        // Looked for before "." parts are dropped: any ".." refuses the entry, even "T/../T/x",
        // which would stay inside.
        if (parts.contains(QStringLiteral("..")))
            return refuse(SafeArchiveError::Kind::unsafePath, path);
        // Tested before "." parts are dropped, so a path starting with "./" passes only if "."
        // itself ends with the suffix.
        if (parts.isEmpty() || !parts.first().endsWith(rules_.requiredTopLevelSuffix))
            return refuse(SafeArchiveError::Kind::outsideTopLevelFolder, path);
        parts.removeAll(QStringLiteral("."));
        // Empty only when every part was "."; later code relies on having a first and last part.
        if (parts.isEmpty())
            return refuse(SafeArchiveError::Kind::unsafePath, path);

        CheckedEntry checked;
        checked.parts = parts;
        // Hard links are refused whatever file type they report.
        if (library_.entryHardlink(entry))
            return refuse(SafeArchiveError::Kind::unsupportedEntry, path);
        switch (library_.entryFiletype(entry)) {
        case AE_IFDIR: checked.type = CheckedEntry::Type::directory; break;
        case AE_IFREG: checked.type = CheckedEntry::Type::file; break;
        case AE_IFLNK: checked.type = CheckedEntry::Type::link; break;
        default: return refuse(SafeArchiveError::Kind::unsupportedEntry, path);
        }
        const mode_t mode = library_.entryPerm(entry);
        if (mode & setIdBits)
            return refuse(SafeArchiveError::Kind::setIdBits, path);
        checked.mode = mode & permissionBits;

        // Declared sizes of files are summed across the archive, a negative one counting as zero:
        // with a limit of 100, files declaring 60 and 50 stop at the second; FolderWriter counts
        // the bytes actually written again.
        if (checked.type == CheckedEntry::Type::file && library_.entrySizeIsSet(entry)) {
            declaredBytes_ += std::max<la_int64_t>(0, library_.entrySize(entry));
            if (declaredBytes_ > rules_.maximumTotalBytes)
                return refuse(SafeArchiveError::Kind::tooLarge, path, rules_.maximumTotalBytes);
        }
        if (checked.type == CheckedEntry::Type::link) {
            const char* target = library_.entrySymlinkUtf8(entry);
            // The target is judged against the link's own place, before any folder on the way is
            // recorded.
            if (!target || !linkStaysInside(parts, QString::fromUtf8(target)))
                return refuse(SafeArchiveError::Kind::unsafeLink, path);
            checked.linkTarget = QString::fromUtf8(target);
        }

        // Every folder on the way must be a folder made by this archive, never a link or a file.
        QString prefix;
        // Walks each proper prefix: for parts [T, a, b] it checks "T" and "T/a", recording an
        // unseen one as a folder this archive makes.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            prefix += (i ? "/" : "") + parts[i];
            const auto found = made_.find(prefix);
            if (found == made_.end()) {
                made_.emplace(prefix, CheckedEntry::Type::directory);
            } else if (found->second == CheckedEntry::Type::link) {
                // A link on the way would send this entry wherever the link leads.
                return refuse(SafeArchiveError::Kind::unsafeLink, path);
            } else if (found->second == CheckedEntry::Type::file) {
                return refuse(SafeArchiveError::Kind::duplicateEntry, path);
            }
        }
        // The entry's own path may repeat only when both are folders: "T/a/" twice passes, a file
        // "T/a" after "T/a/b" made "T/a" a folder is refused.
        const QString whole = parts.join(u'/');
        const auto existing = made_.find(whole);
        if (existing != made_.end()) {
            if (existing->second != CheckedEntry::Type::directory || checked.type != CheckedEntry::Type::directory)
                return refuse(SafeArchiveError::Kind::duplicateEntry, path);
        } else {
            made_.emplace(whole, checked.type);
        }
        return checked;
    }

    // Called only once the walk reaches the end, so an archive without a single header is refused.
    Expected<void, SafeArchiveError> finish() const
    {
        if (count_ == 0)
            return refuse(SafeArchiveError::Kind::noEntries, {});
        return {};
    }

    // limit is zero unless the message reports a bound; entry is empty for faults of the whole
    // archive.
    Unexpected<SafeArchiveError> refuse(SafeArchiveError::Kind kind, const QString& entry, qint64 limit = 0) const
    {
        return unexpected(SafeArchiveError{kind, archivePath_, entry, {}, limit});
    }

private:
    // A link may only point to a relative place inside its own top-level folder. ".." is
    // allowed only at the start of the target: a ".." after a link in the middle of the
    // target would climb from wherever that link leads, which no lexical check can see.
    static bool linkStaysInside(const QStringList& linkParts, const QString& target)
    {
        if (target.isEmpty() || target.startsWith(u'/') || target.contains(u'\\') || hasControlCharacter(target))
            return false;
        // Resolution starts in the link's folder: a link "T/a/l" starts from [T, a].
        QStringList resolved = linkParts.mid(0, linkParts.size() - 1);
        bool climbing = true;
        for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
            if (part == ".")
                continue;
            if (part == "..") {
                // A ".." after a normal part, or one that would leave the top folder, refuses:
                // from "T/l", "../x" fails; from "T/a/l", "../b" gives [T, b] and passes, "b/../c"
                // fails.
                if (!climbing || resolved.size() <= 1)
                    return false;
                resolved.removeLast();
                continue;
            }
            climbing = false;
            resolved.append(part);
        }
        // The resolved place must still begin with the link's own top-level folder; "." from "T/l"
        // resolves to [T] and passes.
        return resolved.size() >= 1 && resolved.first() == linkParts.first();
    }

    const ArchiveLibrary& library_;
    const SafeArchiveRules& rules_;
    QString archivePath_;
    qint64 count_ = 0;
    qint64 declaredBytes_ = 0;
    std::map<QString, CheckedEntry::Type> made_;
};

Unexpected<SafeArchiveError> readFailure(const ArchiveLibrary& library, struct archive* reader, const QString& archivePath,
                                         const QString& entry = {})
{
    // The library's words go to the log; the message says it in the program's own.
    const char* text = library.errorString(reader);
    const QString detail = ErrorDetail::archive(library.errorNumber(reader), text ? QString::fromUtf8(text) : QString(),
                                                lcPlatform());
    return unexpected(SafeArchiveError{SafeArchiveError::Kind::unreadable, archivePath, entry, detail, 0});
}

Expected<ArchiveReader, SafeArchiveError> openArchive(const ArchiveLibrary& library, const QString& archivePath)
{
    // The reader is freed by readFree on every return path, including the failure returns below.
    ArchiveReader reader(library.readNew(), library.readFree);
    if (!reader)
        return unexpected(SafeArchiveError{SafeArchiveError::Kind::unreadable, archivePath, {}, PosixError{ENOMEM}.text(), 0});
    // Only the zip format and no outer filter are enabled; the filename is opened with a block
    // size of 65536 bytes.
    library.readSupportFormatZip(reader.get());
    library.readSupportFilterNone(reader.get());
    if (library.readOpenFilename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return readFailure(library, reader.get(), archivePath);
    return reader;
}

// Walks the whole archive, handing every checked entry to the visitor.
template <typename Visitor>
Expected<void, SafeArchiveError> forEachEntry(const ArchiveLibrary& library, const QString& archivePath,
                                              const SafeArchiveRules& rules, Visitor&& visit)
{
    // Each walk opens its own reader, so a second walk reads the archive file afresh.
    auto reader = openArchive(library, archivePath);
    if (!reader)
        return unexpected(reader.error());
    // A new checker starts with an empty map, so each walk judges the archive from scratch.
    EntryChecker checker(library, rules, archivePath);
    for (;;) {
        archive_entry* entry = nullptr;
        // Any status other than OK or EOF, a warning included, ends the walk as unreadable.
        const int status = library.readNextHeader(reader->get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return readFailure(library, reader->get(), archivePath);
        auto checked = checker.check(entry);
        if (!checked)
            return unexpected(checked.error());
        // The first entry the visitor rejects ends the walk with the visitor's own error.
        if (auto visited = visit(reader->get(), *checked); !visited)
            return visited;
    }
    return checker.finish();
}

// Writes the entries below one folder, opening every step without following links.
class FolderWriter final {
public:
    FolderWriter(const ArchiveLibrary& library, QString archivePath, const SafeArchiveRules& rules)
        : library_(library), archivePath_(std::move(archivePath)), rules_(rules)
    {
    }

    Expected<void, SafeArchiveError> open(const QString& destination)
    {
        // Every later step opens relative to this descriptor, never by a path from the
        // destination.
        root_.reset(::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root_.isValid())
            return writeFailure(destination, errno);
        return {};
    }

    Expected<void, SafeArchiveError> write(struct archive* reader, const CheckedEntry& entry)
    {
        const QString path = entry.parts.join(u'/');
        // Missing parent folders are created on the way; only the last part is made by this entry.
        auto parent = openFolder(entry.parts.mid(0, entry.parts.size() - 1), true);
        if (!parent)
            return unexpected(parent.error());
        const QByteArray name = QFile::encodeName(entry.parts.last());
        switch (entry.type) {
        case CheckedEntry::Type::directory:
            // Made with 0700 first; EEXIST is accepted because a deeper entry may already have
            // made this folder.
            if (::mkdirat(parent->get(), name.constData(), 0700) != 0 && errno != EEXIST)
                return writeFailure(path, errno);
            // Overrides the 0755 that openFolder records for a folder it created implicitly.
            folderModes_[entry.parts] = entry.mode;
            return {};
        case CheckedEntry::Type::link:
            // The target is written as given, after EntryChecker judged it; an existing name makes
            // symlinkat fail.
            if (::symlinkat(entry.linkTarget.toUtf8().constData(), parent->get(), name.constData()) != 0)
                return writeFailure(path, errno);
            return {};
        case CheckedEntry::Type::file:
            return writeFile(reader, parent->get(), name, path, entry.mode);
        }
        return {};
    }

    // Folder modes last, deepest first, so that a read-only folder could still be filled.
    Expected<void, SafeArchiveError> applyFolderModes()
    {
        // Deepest first, e.g. [T, a, b] before [T, a] before [T], so a parent stripped of execute
        // permission is not needed to reach its children.
        std::vector<std::pair<QStringList, mode_t>> folders(folderModes_.begin(), folderModes_.end());
        std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        for (const auto& [parts, mode] : folders) {
            // Opened without creating, so this pass never makes a folder.
            auto folder = openFolder(parts, false);
            if (!folder)
                return unexpected(folder.error());
            if (::fchmod(folder->get(), mode) != 0)
                return writeFailure(parts.join(u'/'), errno);
        }
        return {};
    }

private:
    Expected<UniqueFd, SafeArchiveError> openFolder(const QStringList& parts, bool create)
    {
        // A duplicate of the root lets each step replace the current descriptor while root_ stays
        // open.
        UniqueFd current(::dup(root_.get()));
        if (!current.isValid())
            return writeFailure(parts.join(u'/'), errno);
        QStringList walked;
        for (const QString& part : parts) {
            walked.append(part);
            const QByteArray name = QFile::encodeName(part);
            // Only a folder this walk made gets the default 0755; an entry's recorded mode is
            // kept, and an existing folder is just opened.
            if (create && ::mkdirat(current.get(), name.constData(), 0700) == 0)
                folderModes_.try_emplace(walked, 0755);
            // With O_NOFOLLOW and O_DIRECTORY a link at this step fails with ELOOP and a file with
            // ENOTDIR; both are reported as unsafeLink.
            UniqueFd next(::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.isValid()) {
                const int error = errno;
                if (error == ELOOP || error == ENOTDIR)
                    return unexpected(SafeArchiveError{SafeArchiveError::Kind::unsafeLink, archivePath_, walked.join(u'/'), {}, 0});
                return writeFailure(walked.join(u'/'), error);
            }
            // Moving in the next descriptor closes the previous step's.
            current = std::move(next);
        }
        return current;
    }

    Expected<void, SafeArchiveError> writeFile(struct archive* reader, int folderFd, const QByteArray& name,
                                               const QString& path, mode_t mode)
    {
        // O_EXCL with O_NOFOLLOW opens no existing name, link or file; EEXIST is reported as a
        // duplicate entry. The file is made 0600 until its contents are written.
        UniqueFd file(::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isValid())
            return errno == EEXIST ? unexpected(SafeArchiveError{SafeArchiveError::Kind::duplicateEntry, archivePath_, path, {}, 0})
                                   : writeFailure(path, errno);
        std::vector<char> buffer(1 << 16);
        for (;;) {
            // Reads the data of the entry whose header was read last, in chunks of up to 65536
            // bytes.
            const la_ssize_t got = library_.readData(reader, buffer.data(), buffer.size());
            if (got < 0)
                return readFailure(library_, reader, archivePath_, path);
            if (got == 0)
                break;
            // Summed over all files and tested before the chunk is written, so the bound holds
            // even for entries declaring no size.
            writtenBytes_ += got;
            if (writtenBytes_ > rules_.maximumTotalBytes)
                return unexpected(SafeArchiveError{SafeArchiveError::Kind::tooLarge, archivePath_, path, {}, rules_.maximumTotalBytes});
            if (auto written = writeAll(file.get(), buffer.data(), static_cast<size_t>(got)); !written)
                return writeFailure(path, written.error());
        }
        // The mode is set only after the contents; close errors count too, and release keeps
        // UniqueFd from closing the descriptor a second time.
        if (::fchmod(file.get(), mode) != 0 || ::close(file.release()) != 0)
            return writeFailure(path, errno);
        return {};
    }

    Unexpected<SafeArchiveError> writeFailure(const QString& entry, int error) const
    {
        return unexpected(SafeArchiveError{SafeArchiveError::Kind::writeFailed, archivePath_, entry, PosixError{error}.text(), 0});
    }

    const ArchiveLibrary& library_;
    QString archivePath_;
    const SafeArchiveRules& rules_;
    UniqueFd root_;
    std::map<QStringList, mode_t> folderModes_;
    qint64 writtenBytes_ = 0;
};

Expected<const ArchiveLibrary*, SafeArchiveError> loadedArchiveLibrary(const QString& archivePath)
{
    // The library's error is copied and given this archive's path before it is returned.
    auto library = ArchiveLibrary::shared();
    if (!library) {
        SafeArchiveError error = library.error();
        error.archivePath = archivePath;
        return unexpected(error);
    }
    return library;
}

} // namespace

bool SafeArchiveError::isUnsafeContent() const
{
    // True for rule violations in the archive; false for failures to read, to write or to load the
    // library.
    return kind != Kind::unreadable && kind != Kind::writeFailed && kind != Kind::libraryMissing;
}

QString SafeArchiveError::description() const
{
    // The entry name is made printable before any message quotes it.
    const QString name = printable(entry);
    switch (kind) {
    case Kind::unreadable:
        return detail.isEmpty() ? englishMessage("The archive “%@” could not be read.", archivePath)
                                : englishMessage("The archive “%@” could not be read: %@.", archivePath, detail);
    case Kind::noEntries: return englishMessage("The archive “%@” holds no entries.", archivePath);
    case Kind::tooManyEntries: return englishMessage("The archive “%@” holds more than %lld entries.", archivePath, limit);
    case Kind::unsafePath: return englishMessage("The archive entry “%@” has an unsafe path.", name);
    case Kind::outsideTopLevelFolder:
        return englishMessage("The archive entry “%@” lies outside the archive's top-level folder.", name);
    case Kind::unsafeLink:
        return englishMessage("The archive entry “%@” points outside its folder or is written through a link.", name);
    case Kind::unsupportedEntry:
        return englishMessage("The archive entry “%@” is not a file, folder or symbolic link.", name);
    case Kind::setIdBits:
        return englishMessage("The archive entry “%@” asks for set-user-ID or set-group-ID permissions.", name);
    case Kind::duplicateEntry: return englishMessage("The archive entry “%@” appears more than once.", name);
    case Kind::tooLarge: return englishMessage("The archive “%@” unpacks to more than %lld bytes.", archivePath, limit);
    case Kind::writeFailed: return englishMessage("The archive entry “%@” could not be written: %@.", name, detail);
    case Kind::libraryMissing: return englishMessage("The archive library could not be loaded.");
    }
    // Reached only for a kind value outside the enumerators, which gives an empty text.
    return {};
}

Expected<QStringList, SafeArchiveError> SafeArchive::list(const QString& archivePath, const SafeArchiveRules& rules)
{
    auto library = loadedArchiveLibrary(archivePath);
    if (!library)
        return unexpected(library.error());
    QStringList entries;
    auto walked = forEachEntry(**library, archivePath, rules, [&](struct archive*, const CheckedEntry& entry) -> Expected<void, SafeArchiveError> {
        entries.append(entry.parts.join(u'/'));
        return {};
    });
    if (!walked)
        return unexpected(walked.error());
    return entries;
}

Expected<void, SafeArchiveError> SafeArchive::extract(const QString& archivePath, const QString& destinationFolder,
                                                      const SafeArchiveRules& rules)
{
    // Nothing is written unless the whole listing passes.
    if (auto listed = list(archivePath, rules); !listed)
        return unexpected(listed.error());

    // Loaded again here; list already loaded it for the first walk.
    auto library = loadedArchiveLibrary(archivePath);
    if (!library)
        return unexpected(library.error());
    // The writer counts written bytes and folder modes across the whole second walk.
    FolderWriter writer(**library, archivePath, rules);
    if (auto opened = writer.open(destinationFolder); !opened)
        return opened;
    // The archive is checked again while it is written, so a file changed between the
    // two readings cannot slip anything past the rules.
    auto written = forEachEntry(**library, archivePath, rules, [&](struct archive* reader, const CheckedEntry& entry) {
        // Each entry is written as soon as it passes its check, before later headers are read.
        return writer.write(reader, entry);
    });
    // An error returns before applyFolderModes, so folders already written keep mode 0700.
    if (!written)
        return written;
    // Folder permissions are set only once every entry has been written.
    return writer.applyFolderModes();
}

} // namespace kelmar
