// Rebuilding the history from its payload files when the index cannot be read.
#include "history/clipboard_model.h"

#include "history/clipboard_kind_handler.h"
#include "history/clipboard_secure_storage.h"
#include "platform/log_categories.h"
#include "platform/directory_listing.h"
#include "platform/message_format.h"
#include "platform/unique_fd.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "platform/uuid_text.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// A free name beside the index for keeping the damaged one: "history.json.damaged-<time>",
// with a number added when that is taken.
QString damagedIndexName(int folder)
{
    const QString stem = QStringLiteral("history.json.damaged-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem;
    for (int number = 2;; ++number) {
        struct stat info {};
        if (::fstatat(folder, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return name;
        name = stem + QLatin1Char('-') + QString::number(number);
    }
}

} // namespace

void ClipboardModel::recoverFromDamagedIndex(const QString& indexErrorDescription, bool indexProvesKey,
                                             bool earlierLayout)
{
    const UniqueFd folder(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return setStorageFailure(indexErrorDescription);
    const auto names = listFolder(folder.get());
    if (!names)
        return setStorageFailure(indexErrorDescription);

    struct Found final {
        QString name;
        ClipboardKind kind;
        QUuid id;
        QByteArray content;
        bool isSealed = true;
        Timestamp modified;
    };
    std::vector<Found> found;
    std::vector<QByteArray> unopened;
    for (const QByteArray& encodedName : *names) {
        const QString name = QFile::decodeName(encodedName);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            continue;
        const auto kind = clipboardKindFromPayloadExtension(QStringView(name).sliced(dot + 1));
        const auto id = parseUuidText(name.left(dot));
        if (!kind || !id || uuidText(*id) != name.left(dot))
            continue;
        // Read by the rule of every history file: a link, a pipe or a device is not opened.
        struct stat info {};
        auto bytes = ClipboardSecureStorage::readFileBytes(folder.get(), encodedName, folder_ + QLatin1Char('/') + name, &info);
        if (!bytes)
            continue;
        auto opened = ClipboardSecureStorage::peekContent(std::move(*bytes));
        if (!opened || (!opened->isSealed && !earlierLayout)) {
            unopened.push_back(encodedName);
            continue;
        }
        found.push_back(Found{name, *kind, *id, std::move(opened->plaintext), opened->isSealed,
                              Timestamp::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) +
                                                        static_cast<double>(info.st_mtim.tv_nsec) / 1e9)});
    }
    // An index that did not open may be sealed under another key: unless the index or a
    // payload file opened through the key, nothing proves it right, and nothing is touched.
    const bool keyProven =
        indexProvesKey || std::any_of(found.begin(), found.end(), [](const Found& f) { return f.isSealed; });
    if (!keyProven)
        return setStorageFailure(indexErrorDescription);

    // Kept aside under a second name; the damaged index itself stays until the rebuilt one
    // replaces it, so a program ended before that finds it again and rebuilds again (with no
    // index at all it would open an empty history, whose next save lets the payload files go).
    const QString keptName = damagedIndexName(folder.get());
    if (::linkat(folder.get(), QFile::encodeName(QFileInfo(indexPath_).fileName()).constData(), folder.get(),
                 QFile::encodeName(keptName).constData(), 0) != 0)
        return setStorageFailure(FileError{FileError::Step::rename, errno, indexPath_}.description());
    qCWarning(lcHistory).noquote() << "The clipboard history index could not be read and was kept aside as" << keptName
                         << "before the history was rebuilt:" << indexErrorDescription;
    // Payload files that do not open are kept too, under a name no load reads again.
    for (const QByteArray& name : unopened)
        (void)::renameat(folder.get(), name.constData(), folder.get(), (name + ".unreadable").constData());

    std::set<QUuid> pinnedIDs;
    for (const QString& text : Settings::readStringList(UserDefaults::standard(), Settings::pinnedItemIDs).value_or(QStringList()))
        if (const auto id = parseUuidText(text); id && uuidText(*id) == text)
            pinnedIDs.insert(*id);

    std::vector<ClipboardRecord> records;
    records.reserve(found.size());
    for (const Found& file : found) {
        // A plain file of the earlier layout is sealed in place, as a normal load does.
        if (!file.isSealed && !ClipboardSecureStorage::readEarlierLayout(folder_ + QLatin1Char('/') + file.name))
            continue;
        const std::optional<QString> preview = handlerFor(file.kind).recoveredPreview(file.content);
        if (!preview)
            continue;
        records.push_back(ClipboardRecord{file.id, file.kind, *preview, file.modified, file.name,
                                          pinnedIDs.count(file.id) > 0, std::nullopt});
    }

    takeInLoadedHistory(std::move(records));
    startupNotice_ = englishMessage(
        "The clipboard history index was damaged. It was kept aside as “%@”, and the history was rebuilt from the saved items that could be read.",
        keptName);
    setMessage(*startupNotice_);
    requestSave();
}

} // namespace kelmar
