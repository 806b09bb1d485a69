/*
 * Builds, encodes and checks the manifest of a signed bundle. BundleScanner walks the bundle
 * folder through directory descriptors with fstatat, openat and readlinkat, never following links.
 * It records one entry per folder, regular file (with size and SHA-256) or link, and skips the
 * signature folder. scan returns the entries sorted by the UTF-8 bytes of their paths. encoded
 * writes the identifier and entries as JSON with a fixed key order, and decode accepts only JSON
 * of exactly that shape, including the same strict path order.
 */
#include "platform/signing_manifest.h"

#include "platform/directory_listing.h"
#include "platform/file_digest.h"
#include "platform/posix_error.h"
#include "platform/unique_fd.h"

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// Limits on recursion and on the number of collected entries. walk fails with unsupportedEntry
// when either is passed, rather than growing without bound.
constexpr int maximumDepth = 128;
constexpr size_t maximumEntries = 500'000;

// Gives the word written as "type" by encoded. decode recognises the same three words. The
// trailing empty string is reached only for a value outside the enum.
const char* typeName(SigningManifestEntry::Type type)
{
    switch (type) {
    case SigningManifestEntry::Type::directory: return "directory";
    case SigningManifestEntry::Type::file: return "file";
    case SigningManifestEntry::Type::link: return "link";
    }
    return "";
}

// Formats permission bits as four zero-padded octal digits: 0755 (decimal 493) becomes "0755" and
// 0644 becomes "0644". decode's modePattern requires exactly this width.
QString modeText(int mode)
{
    return QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'));
}

// Compares UTF-8 bytes, not QString's UTF-16 order, so "B" sorts before "a" (0x42 < 0x61). scan's
// sort and decode's order check both use it. decode's strict less-than also rejects duplicate
// paths.
bool pathOrder(const SigningManifestEntry& a, const SigningManifestEntry& b)
{
    return a.path.toUtf8() < b.path.toUtf8();
}

// Accepts only relative paths in which every component is non-empty and is not "." or "..",
// outside the signature folder. "a/b" passes; "a//b", "/a", "a/", "../a" and
// "Contents/_CodeSignature/x" fail.
bool isWellFormedPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.endsWith(u'/'))
        return false;
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    }
    const QString signatureFolder = QString::fromLatin1(SigningManifest::signatureFolder);
    return path != signatureFolder && !path.startsWith(signatureFolder + "/");
}

// Collects the entries of one bundle folder in a single recursive walk. entries_ accumulates
// across the walk and run moves it out, so an object serves one run.
class BundleScanner final {
public:
    explicit BundleScanner(QString bundlePath) : bundlePath_(std::move(bundlePath)) {}

    Expected<std::vector<SigningManifestEntry>, CodeSignatureError> run()
    {
        // Everything below the root is reached relative to directory descriptors with the *at
        // calls, not by full path. A root that cannot be opened is reported with the entry ".".
        UniqueFd root(::open(QFile::encodeName(bundlePath_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.isValid())
            return failure(CodeSignatureError::Kind::unreadable, QStringLiteral("."), PosixError{errno}.text());
        if (auto walked = walk(root.get(), QString(), 0); !walked)
            return unexpected(walked.error());
        // Entries are appended in listing order, each parent before its children. The sort sets
        // the byte-wise path order that encoded writes and decode demands.
        std::sort(entries_.begin(), entries_.end(), pathOrder);
        return std::move(entries_);
    }

private:
    Unexpected<CodeSignatureError> failure(CodeSignatureError::Kind kind, const QString& entry, const QString& detail = {}) const
    {
        return unexpected(CodeSignatureError{kind, bundlePath_, entry, detail});
    }

    // depth is 0 for the root's children. relative is empty at the root and otherwise the
    // '/'-joined path of this folder. The first failure anywhere ends the whole walk and is passed
    // up the recursion unchanged.
    Expected<void, CodeSignatureError> walk(int folderFd, const QString& relative, int depth)
    {
        if (depth > maximumDepth)
            return failure(CodeSignatureError::Kind::unsupportedEntry, relative, QStringLiteral("too deep"));
        const auto names = listFolder(folderFd);
        if (!names)
            return failure(CodeSignatureError::Kind::unreadable, relative, PosixError{names.error()}.text());

        for (const QByteArray& name : *names) {
            const QString decoded = QFile::decodeName(name);
            const QString path = relative.isEmpty() ? decoded : relative + "/" + decoded;
            // Rejects names that do not survive a decode/encode round trip through the local
            // file-name encoding, since the manifest stores paths as text.
            if (QFile::encodeName(decoded) != name)
                return failure(CodeSignatureError::Kind::unsupportedEntry, path, QStringLiteral("the name is not text"));
            // Only the exact top-level path of the signature folder is skipped, together with
            // everything inside it. A folder of that name elsewhere is recorded normally.
            if (path == QLatin1String(SigningManifest::signatureFolder))
                continue;
            // Checked before each new entry, so at most maximumEntries entries are collected
            // before the walk fails.
            if (entries_.size() >= maximumEntries)
                return failure(CodeSignatureError::Kind::unsupportedEntry, path, QStringLiteral("too many items"));
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW describes a link itself, not what it points to.
            if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return failure(CodeSignatureError::Kind::unreadable, path, PosixError{errno}.text());
            // Set-user-ID or set-group-ID bits fail the scan, whatever the item's type.
            if (info.st_mode & (S_ISUID | S_ISGID))
                return failure(CodeSignatureError::Kind::unsupportedEntry, path);

            SigningManifestEntry entry;
            entry.path = path;
            if (S_ISDIR(info.st_mode)) {
                entry.type = SigningManifestEntry::Type::directory;
                // Only the permission, sticky and set-id bits (07777) are kept; the file-type bits
                // are dropped.
                entry.mode = static_cast<int>(info.st_mode & 07777);
                entries_.push_back(entry);
                // The folder is recorded before its children are walked. O_NOFOLLOW makes the open
                // fail if the name has become a link since fstatat.
                UniqueFd child(::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!child.isValid())
                    return failure(CodeSignatureError::Kind::unreadable, path, PosixError{errno}.text());
                if (auto walked = walk(child.get(), path, depth + 1); !walked)
                    return walked;
            } else if (S_ISREG(info.st_mode)) {
                entry.type = SigningManifestEntry::Type::file;
                entry.mode = static_cast<int>(info.st_mode & 07777);
                // The file is opened without following links and checked again with fstat, so size
                // and digest come from the descriptor actually read. If it is no longer a regular
                // file, the scan fails with EINVAL's text.
                UniqueFd file(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                if (!file.isValid())
                    return failure(CodeSignatureError::Kind::unreadable, path, PosixError{errno}.text());
                struct stat opened {};
                if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
                    return failure(CodeSignatureError::Kind::unreadable, path, PosixError{EINVAL}.text());
                auto digest = sha256OfOpenFile(file.get());
                if (!digest)
                    return failure(CodeSignatureError::Kind::unreadable, path, PosixError{digest.error()}.text());
                entry.size = static_cast<qint64>(opened.st_size);
                entry.sha256 = lowerHexText(*digest);
                entries_.push_back(entry);
            } else if (S_ISLNK(info.st_mode)) {
                entry.type = SigningManifestEntry::Type::link;
                // readlinkat does not terminate the buffer. A length equal to the buffer size may
                // mean the target was cut off, so it is treated as too long instead of being
                // stored truncated.
                char target[PATH_MAX];
                const ssize_t length = ::readlinkat(folderFd, name.constData(), target, sizeof target);
                if (length < 0 || static_cast<size_t>(length) >= sizeof target)
                    return failure(CodeSignatureError::Kind::unreadable, path, PosixError{length < 0 ? errno : ENAMETOOLONG}.text());
                // The target is kept exactly as stored. It must round-trip through the file-name
                // encoding and must resolve inside the bundle according to linkStaysInside.
                const QByteArray targetBytes(target, length);
                entry.linkTarget = QFile::decodeName(targetBytes);
                if (QFile::encodeName(entry.linkTarget) != targetBytes)
                    return failure(CodeSignatureError::Kind::unsupportedEntry, path, QStringLiteral("the link target is not text"));
                if (!SigningManifest::linkStaysInside(path, entry.linkTarget))
                    return failure(CodeSignatureError::Kind::linkEscapes, path);
                entries_.push_back(entry);
            } else {
                // Anything else, such as a device, pipe or socket, fails the scan.
                return failure(CodeSignatureError::Kind::unsupportedEntry, path);
            }
        }
        return {};
    }

    QString bundlePath_;
    std::vector<SigningManifestEntry> entries_;
};

} // namespace

QByteArray SigningManifest::encoded() const
{
    // ordered_json keeps insertion order: path and type come first, then the type's own fields,
    // and the document holds format, identifier, entries. Encoding the same manifest twice
    // therefore gives the same bytes.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const SigningManifestEntry& entry : entries) {
        nlohmann::ordered_json item;
        item["path"] = entry.path.toStdString();
        item["type"] = typeName(entry.type);
        // Folders carry mode; files carry mode, size and sha256; links carry only target. decode
        // expects exactly 3, 5 and 3 keys for these.
        switch (entry.type) {
        case SigningManifestEntry::Type::directory:
            item["mode"] = modeText(entry.mode).toStdString();
            break;
        case SigningManifestEntry::Type::file:
            item["mode"] = modeText(entry.mode).toStdString();
            item["size"] = entry.size;
            item["sha256"] = entry.sha256.toStdString();
            break;
        case SigningManifestEntry::Type::link:
            item["target"] = entry.linkTarget.toStdString();
            break;
        }
        items.push_back(std::move(item));
    }
    nlohmann::ordered_json document;
    document["format"] = formatName;
    document["identifier"] = identifier.toStdString();
    document["entries"] = std::move(items);
    // dump(1) indents each level by one space; a final newline is appended.
    return QByteArray::fromStdString(document.dump(1) + "\n");
}

std::optional<SigningManifest> SigningManifest::decode(const QByteArray& bytes, QString* problem)
{
    const auto fail = [&](const QString& why) -> std::optional<SigningManifest> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // With exceptions turned off, malformed JSON gives a discarded value instead of throwing.
    const nlohmann::json document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return fail(QStringLiteral("the manifest is not a JSON object"));
    // Returns a string member as QString, or nothing when the key is missing or not a string, so a
    // numeric "mode" is rejected like a missing one.
    const auto text = [](const nlohmann::json& object, const char* key) -> std::optional<QString> {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string())
            return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    // An absent format gives nullopt, which compares unequal to the expected name and fails too.
    if (text(document, "format") != QString::fromLatin1(formatName))
        return fail(QStringLiteral("the manifest format is unknown"));
    SigningManifest manifest;
    const auto identifierText = text(document, "identifier");
    if (!identifierText || identifierText->isEmpty())
        return fail(QStringLiteral("the manifest names no identifier"));
    manifest.identifier = *identifierText;
    const auto items = document.find("entries");
    if (items == document.end() || !items->is_array())
        return fail(QStringLiteral("the manifest lists no entries"));

    // Static, so each pattern is compiled once. anchoredPattern matches the whole string: "0755"
    // passes, while "755" and "00755" fail.
    static const QRegularExpression modePattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-7]{4}")));
    static const QRegularExpression digestPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    for (const nlohmann::json& item : *items) {
        if (!item.is_object())
            return fail(QStringLiteral("a manifest entry is not an object"));
        SigningManifestEntry entry;
        const auto path = text(item, "path");
        const auto type = text(item, "type");
        if (!path || !isWellFormedPath(*path) || !type)
            return fail(QStringLiteral("a manifest entry has no valid path or type"));
        entry.path = *path;
        size_t expectedKeys = 0;
        if (*type == "directory" || *type == "file") {
            entry.type = *type == "file" ? SigningManifestEntry::Type::file : SigningManifestEntry::Type::directory;
            const auto mode = text(item, "mode");
            if (!mode || !modePattern.match(*mode).hasMatch())
                return fail(QStringLiteral("the manifest entry \u201C%1\u201D has no valid mode").arg(*path));
            // Four octal digits read in base 8: "0644" gives 420.
            entry.mode = mode->toInt(nullptr, 8);
            expectedKeys = 3;
            if (entry.type == SigningManifestEntry::Type::file) {
                const auto digest = text(item, "sha256");
                // size must be a JSON integer and non-negative; 12.0 or -1 fails.
                const auto size = item.find("size");
                if (!digest || !digestPattern.match(*digest).hasMatch() || size == item.end()
                    || !size->is_number_integer() || size->get<qint64>() < 0)
                    return fail(QStringLiteral("the manifest entry \u201C%1\u201D has no valid digest or size").arg(*path));
                entry.sha256 = *digest;
                entry.size = size->get<qint64>();
                expectedKeys = 5;
            }
        } else if (*type == "link") {
            entry.type = SigningManifestEntry::Type::link;
            const auto target = text(item, "target");
            if (!target || target->isEmpty())
                return fail(QStringLiteral("the manifest entry \u201C%1\u201D has no link target").arg(*path));
            entry.linkTarget = *target;
            expectedKeys = 3;
        } else {
            return fail(QStringLiteral("the manifest entry \u201C%1\u201D has an unknown type").arg(*path));
        }
        // Once the required keys are known to be present, the member count rejects any extra key.
        // A file item needs exactly path, type, mode, size and sha256.
        if (item.size() != expectedKeys)
            return fail(QStringLiteral("the manifest entry \u201C%1\u201D has unexpected members").arg(*path));
        // Strictly increasing byte order also rules out duplicates: a second entry with path "a"
        // right after "a" fails here.
        if (!manifest.entries.empty() && !pathOrder(manifest.entries.back(), entry))
            return fail(QStringLiteral("the manifest entries are not in order"));
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

Expected<std::vector<SigningManifestEntry>, CodeSignatureError> SigningManifest::scan(const QString& bundlePath)
{
    // A new scanner per call, so no state carries over between scans.
    return BundleScanner(bundlePath).run();
}

// Starts from the folder holding the link and skips "." and empty components. Each leading ".."
// removes one folder and fails when none is left; any ".." after an ordinary name fails. For link
// "a/b/l", the start is [a, b]: "../x" gives [a, x] and is accepted, "../../../x" runs out and
// fails, and "x/../y" fails.
bool SigningManifest::linkStaysInside(const QString& linkPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    QStringList resolved = linkPath.split(u'/', Qt::SkipEmptyParts);
    // A link path with no components has no folder to start from.
    if (resolved.isEmpty())
        return false;
    resolved.removeLast();
    bool climbing = true;
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!climbing || resolved.isEmpty())
                return false;
            resolved.removeLast();
            continue;
        }
        climbing = false;
        resolved.append(part);
    }
    return true;
}

} // namespace kelmar
