#include "history/clipboard_screenshot_watcher.h"

#include "history/clipboard_png_conversion.h"
#include "history/clipboard_screenshot_file_rule.h"
#include "platform/log_categories.h"
#include "history/clipboard_screenshot_preferences.h"
#include "platform/directory_listing.h"
#include "platform/expected.h"
#include "platform/image_decode_limit.h"
#include "platform/regular_file_read.h"
#include "platform/unique_fd.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kelmar {
namespace {

using Clock = std::chrono::steady_clock;

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM;
}

// What the watcher knows of a file: whether it is a regular file, its identity key
// (device, inode and birth time, which survive a rename within the folder), its size, and
// when it was born (last changed, where the file system keeps no birth time).
struct FileStatus final {
    bool isRegular = false;
    QString key;
    qint64 size = 0;
    ClipboardScreenshotWatcher::WallClock::time_point born;
};

// The status of `name` in the open folder, or of the open file itself with an empty
// name and AT_EMPTY_PATH; symbolic links are never followed. Fails with errno.
Expected<FileStatus, int> fileStatus(int descriptor, const char* name, int flags)
{
    struct statx info {};
    if (::statx(descriptor, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME | STATX_MTIME, &info) != 0)
        return unexpected(errno);
    FileStatus status;
    status.isRegular = S_ISREG(info.stx_mode);
    // File systems without birth times leave it out; the device and inode still tell
    // files apart.
    const bool hasBirthTime = (info.stx_mask & STATX_BTIME) != 0;
    status.key = QStringLiteral("%1:%2:%3:%4")
                     .arg(static_cast<quint64>(makedev(info.stx_dev_major, info.stx_dev_minor)))
                     .arg(static_cast<quint64>(info.stx_ino))
                     .arg(hasBirthTime ? static_cast<qint64>(info.stx_btime.tv_sec) : 0)
                     .arg(hasBirthTime ? static_cast<quint32>(info.stx_btime.tv_nsec) : 0u);
    status.size = static_cast<qint64>(info.stx_size);
    const statx_timestamp& born = hasBirthTime ? info.stx_btime : info.stx_mtime;
    status.born = ClipboardScreenshotWatcher::WallClock::time_point(std::chrono::duration_cast<
                                                                    ClipboardScreenshotWatcher::WallClock::duration>(
        std::chrono::seconds(born.tv_sec) + std::chrono::nanoseconds(born.tv_nsec)));
    return status;
}

// The folder above `folder`; the folder itself at the top.
QString parentFolder(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// File times come from a coarse clock that may trail the real one by a tick: a file born
// this little before the moment it is compared with still counts as born after it.
constexpr auto birthSlack = std::chrono::milliseconds(100);

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

// The screenshot of a file's bytes, when they are a whole picture within the decoding
// limit, from one decode (clipboardPictureOfImageData): a PNG is kept as it is up to its
// end, any other format made a PNG, and the TIFF made of the same bitmap.
std::optional<ClipboardScreenshot> screenshotPicture(const QByteArray& bytes)
{
    auto decoded = clipboardPictureOfImageData(bytes, true);
    if (!decoded)
        return std::nullopt;
    ClipboardScreenshot screenshot{std::move(decoded->png), {}, std::move(decoded->bitmap)};
    if (!screenshot.bitmap.isNull()) {
        screenshot.tiff = encoded(screenshot.bitmap, "tiff");
        if (screenshot.tiff.isEmpty())
            return std::nullopt;
    }
    return screenshot;
}

} // namespace

// The watcher's state; lives on the watcher's thread and is touched only there.
class ClipboardScreenshotWatcher::Worker final : public QObject {
public:
    Worker(std::optional<QString> directoryOverride, Receive receive, WaitingForFolder waitingForFolder)
        : receive_(std::move(receive)), waitingForFolder_(std::move(waitingForFolder)),
          directoryOverride_(std::move(directoryOverride)), retryTimer_(new QTimer(this))
    {
        retryTimer_->setSingleShot(true);
        retryTimer_->setTimerType(Qt::PreciseTimer);
        retryTimer_->setInterval(recheckIntervalMilliseconds);
        connect(retryTimer_, &QTimer::timeout, this, [this] {
            if (!active_ || generation_ != retryGeneration_)
                return;
            retryScheduled_ = false;
            retry();
        });
    }

    void start(const QUuid& generation, std::optional<WallClock::time_point> newSince);
    void stop();
    void setReport(Report report) { report_ = std::move(report); }
    bool isWatching() const { return active_; }
    // Ends all watching before the thread ends; nothing of it is left behind.
    void shutDown();

private:
    struct Candidate final {
        QByteArray name;
        Clock::time_point deadline;
        qint64 size = -1;
        // The size at which the file was read and found not whole: not read again at it.
        qint64 notWholeAt = -1;
    };
    // A file given up, as it was then: a new name or size makes it a candidate again.
    struct GivenUp final {
        QByteArray name;
        qint64 size = -1;
    };

    // Opens the folder, or while it does not exist the nearest folder above it, and
    // watches it; false when no folder can be opened (the watcher stays inactive).
    bool openFolder();
    // While waiting: watches the folder once it (or a folder on the way to it) exists.
    void lookForFolder();
    void readEvents();
    std::optional<std::vector<QByteArray>> files();
    // The status of a regular file in the folder; none for anything else or a file that
    // cannot be looked at (a permission failure suspends the watcher).
    std::optional<FileStatus> identity(const QByteArray& name);
    void scan();
    void retry();
    bool isScreenshot(int fileDescriptor, const QByteArray& name);
    void suspendAccess();
    void failAccess();
    static void logAccessFailure();
    void tell(const QByteArray& name, FileOutcome outcome) const
    {
        if (report_)
            report_(name, outcome);
    }

    Receive receive_;
    Report report_;
    WaitingForFolder waitingForFolder_;
    std::optional<QString> directoryOverride_;
    // The folder to watch, and whether only a folder above it is watched until it exists.
    QString target_;
    bool waitingForTarget_ = false;
    // Files born since then are new in the folder once it is opened.
    std::optional<WallClock::time_point> newSince_;
    QSocketNotifier* source_ = nullptr;
    UniqueFd descriptor_;
    UniqueFd eventDescriptor_;
    bool attemptedStart_ = false;
    bool active_ = false;
    QUuid generation_ = QUuid::createUuid();
    std::optional<QString> directory_;
    std::set<QString> seen_;
    std::map<QString, GivenUp> givenUp_;
    std::map<QString, Candidate> candidates_;
    bool retryScheduled_ = false;
    QTimer* retryTimer_ = nullptr;
    QUuid retryGeneration_;
};

void ClipboardScreenshotWatcher::Worker::start(const QUuid& generation, std::optional<WallClock::time_point> newSince)
{
    if (attemptedStart_)
        return;
    attemptedStart_ = true;
    generation_ = generation;
    target_ = directoryOverride_.value_or(ClipboardScreenshotPreferences::defaultDirectory());
    newSince_ = newSince;
    waitingForTarget_ = false;
    (void)openFolder();
}

bool ClipboardScreenshotWatcher::Worker::openFolder()
{
    // The folder itself, else the nearest folder above it that exists.
    QString folder = target_;
    UniqueFd descriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (!descriptor.isValid() && (errno == ENOENT || errno == ENOTDIR) && folder != QLatin1String("/")) {
        folder = parentFolder(folder);
        descriptor = UniqueFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!descriptor.isValid()) {
        logAccessFailure();
        return false;
    }
    const bool waiting = folder != target_;
    // What appears in the folder from now on is new, however long the wait.
    if (waiting && !waitingForTarget_ && !newSince_)
        newSince_ = WallClock::now();
    if (waiting != waitingForTarget_ && waitingForFolder_)
        waitingForFolder_(waiting);
    waitingForTarget_ = waiting;
    descriptor_ = std::move(descriptor);
    directory_ = folder;
    active_ = true;

    // Changes of the entries of the folder that was opened (through its descriptor, so
    // a folder put in its place later is not watched instead), and of the permissions
    // of the folder and its entries, so that revoked access is found. A folder above the
    // one waited for is only watched for folders appearing in it.
    UniqueFd events(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // A finished write counts too: it may have grown a file given up while its tool paused.
    const uint32_t entryChanges = waiting ? (IN_CREATE | IN_MOVED_TO | IN_ONLYDIR)
                                          : (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB |
                                             IN_CLOSE_WRITE | IN_ONLYDIR);
    int watch = -1;
    if (events.isValid()) {
        const QByteArray openFolder = "/proc/self/fd/" + QByteArray::number(descriptor_.get());
        watch = ::inotify_add_watch(events.get(), openFolder.constData(), entryChanges);
        if (watch < 0 && errno == ENOENT)
            watch = ::inotify_add_watch(events.get(), QFile::encodeName(folder).constData(), entryChanges);
    }
    if (watch < 0) {
        logAccessFailure();
        suspendAccess();
        return false;
    }
    eventDescriptor_ = std::move(events);
    source_ = new QSocketNotifier(eventDescriptor_.get(), QSocketNotifier::Read, this);
    const QUuid started = generation_;
    connect(source_, &QSocketNotifier::activated, this, [this, started] {
        readEvents();
        if (generation_ != started)
            return;
        if (waitingForTarget_)
            lookForFolder();
        else
            scan();
    });
    if (waiting) {
        // The folder may have appeared before the watch on the one above was in place.
        lookForFolder();
        return active_;
    }

    // Whatever is in the folder now is never delivered, but what was born since the
    // moment the start names.
    const auto names = files();
    if (!names)
        return false;
    bool bornSince = false;
    for (const QByteArray& name : *names) {
        if (!active_)
            break;
        if (const auto status = identity(name)) {
            if (newSince_ && status->born + birthSlack >= *newSince_)
                bornSince = true;
            else
                seen_.insert(status->key);
        }
    }
    newSince_.reset();
    if (bornSince && active_)
        scan();
    return active_;
}

void ClipboardScreenshotWatcher::Worker::lookForFolder()
{
    if (!active_ || !waitingForTarget_ || !directory_)
        return;
    // Only a folder deeper on the way to the one waited for is worth a move.
    const QString next = target_.left(target_.indexOf(QLatin1Char('/'), directory_->size() + 1));
    struct stat info {};
    if (::stat(QFile::encodeName(next.isEmpty() ? target_ : next).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    suspendAccess();
    (void)openFolder();
}

void ClipboardScreenshotWatcher::Worker::stop()
{
    suspendAccess();
    attemptedStart_ = false;
    generation_ = QUuid::createUuid();
    seen_.clear();
    givenUp_.clear();
}

void ClipboardScreenshotWatcher::Worker::shutDown()
{
    // Not inside the notifier's own signal here, so it can go at once.
    delete source_;
    source_ = nullptr;
    suspendAccess();
    delete retryTimer_;
    retryTimer_ = nullptr;
}

void ClipboardScreenshotWatcher::Worker::readEvents()
{
    if (!eventDescriptor_.isValid())
        return;
    // What changed does not matter: every change lists the folder again.
    alignas(struct inotify_event) char buffer[4096];
    while (::read(eventDescriptor_.get(), buffer, sizeof buffer) > 0) {
    }
}

std::optional<std::vector<QByteArray>> ClipboardScreenshotWatcher::Worker::files()
{
    if (!active_ || !directory_)
        return std::nullopt;
    // Read on a duplicate of the folder descriptor, which stays open for the next time.
    auto listed = listFolder(descriptor_.get());
    if (!listed) {
        failAccess();
        return std::nullopt;
    }
    std::vector<QByteArray> names;
    for (QByteArray& name : *listed)
        if (!name.startsWith('.'))
            names.push_back(std::move(name));
    return names;
}

std::optional<FileStatus> ClipboardScreenshotWatcher::Worker::identity(const QByteArray& name)
{
    if (!active_)
        return std::nullopt;
    const auto status = fileStatus(descriptor_.get(), name.constData(), 0);
    if (!status) {
        if (isPermissionError(status.error()))
            failAccess();
        return std::nullopt;
    }
    if (!status->isRegular)
        return std::nullopt;
    return *status;
}

void ClipboardScreenshotWatcher::Worker::scan()
{
    const auto names = files();
    if (!names)
        return;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(candidateLifetimeMilliseconds);
    for (const QByteArray& name : *names) {
        if (!active_)
            return;
        const auto status = identity(name);
        if (!status || seen_.contains(status->key))
            continue;
        // A tool that writes under a temporary name and renames when done, or writes a large
        // picture slowly, gets a new window from each rename and each growth.
        const auto abandoned = givenUp_.find(status->key);
        if (abandoned != givenUp_.end()) {
            if (abandoned->second.name == name && abandoned->second.size == status->size)
                continue;
            givenUp_.erase(abandoned);
        }
        const auto known = candidates_.find(status->key);
        if (known == candidates_.end())
            candidates_.emplace(status->key, Candidate{name, deadline, -1});
        else if (known->second.name != name)
            known->second = Candidate{name, deadline, known->second.size};
    }
    retry();
}

void ClipboardScreenshotWatcher::Worker::retry()
{
    if (!active_)
        return;
    const Clock::time_point now = Clock::now();
    std::vector<QString> keys;
    for (const auto& [key, candidate] : candidates_)
        keys.push_back(key);

    for (const QString& key : keys) {
        if (!active_)
            break;
        const auto found = candidates_.find(key);
        if (found == candidates_.end())
            continue;
        const QByteArray name = found->second.name;
        const qint64 lastSize = found->second.size;

        // Growth is looked at before the deadline: on a busy machine this look may come
        // late, and a file that grew meanwhile is still being written, not abandoned.
        const auto current = identity(name);
        if (!active_)
            break; // the look found access gone, and the candidates with it
        const bool grew = current && current->key == key && lastSize >= 0 && current->size != lastSize;
        if (grew)
            found->second.deadline = now + std::chrono::milliseconds(candidateLifetimeMilliseconds);
        if (now > found->second.deadline) {
            givenUp_[key] = GivenUp{name, current && current->key == key ? current->size : lastSize};
            candidates_.erase(found);
            tell(name, FileOutcome::givenUp);
            continue;
        }
        if (!current || current->key != key)
            continue;
        found->second.size = current->size;
        if (current->size < 1 || current->size != lastSize)
            continue;
        // A file found not whole at this size is read again only once it has changed.
        if (found->second.notWholeAt == current->size)
            continue;

        // Read as any file someone else makes is read: only a regular file within the
        // size a picture may have, and only the file that was looked at.
        auto file = openRegularFile(descriptor_.get(), name, ImageDecodeLimit::maximumEncodedBytes);
        if (!file) {
            if (isPermissionError(file.error())) {
                failAccess();
            } else if (file.error() == EFBIG) {
                qCWarning(lcHistory, "A screenshot file larger than a picture is read was passed over");
                found->second.notWholeAt = current->size;
                tell(name, FileOutcome::tooLarge);
            }
            continue;
        }
        const auto opened = fileStatus(file->fd.get(), "", AT_EMPTY_PATH);
        if (!opened || opened->key != key)
            continue;
        if (!isScreenshot(file->fd.get(), name))
            continue;
        const auto bytes = readRegularFile(*file);
        if (!bytes) {
            if (isPermissionError(bytes.error()))
                failAccess();
            continue;
        }

        auto picture = screenshotPicture(*bytes);
        if (!picture) {
            // Looked up again: the looks above may have suspended the watcher.
            if (const auto stillThere = candidates_.find(key); stillThere != candidates_.end())
                stillThere->second.notWholeAt = current->size;
            tell(name, FileOutcome::notWhole);
            continue;
        }

        // The file read must be the file that was stable: same name, same file, same size.
        const auto after = identity(name);
        if (!after || after->key != key || after->size != lastSize)
            continue;

        seen_.insert(key);
        candidates_.erase(key);
        receive_(*picture, generation_);
        tell(name, FileOutcome::delivered);
    }

    if (active_ && !candidates_.empty() && !retryScheduled_) {
        retryScheduled_ = true;
        retryGeneration_ = generation_;
        retryTimer_->start();
    }
}

bool ClipboardScreenshotWatcher::Worker::isScreenshot(int fileDescriptor, const QByteArray& name)
{
    const char* attribute = ClipboardScreenshotFileRule::attributeName;
    const ssize_t size = ::fgetxattr(fileDescriptor, attribute, nullptr, 0);
    if (size < 0 && isPermissionError(errno))
        failAccess();
    if (!active_)
        return false;
    if (size >= 1 && size <= ClipboardScreenshotFileRule::maximumAttributeSize) {
        QByteArray value(size, '\0');
        const ssize_t read = ::fgetxattr(fileDescriptor, attribute, value.data(), static_cast<size_t>(size));
        if (read < 0 && isPermissionError(errno))
            failAccess();
        if (!active_)
            return false;
        if (read == size && ClipboardScreenshotFileRule::isScreenshotMark(value))
            return true;
    }
    return ClipboardScreenshotFileRule::isScreenshotName(QFile::decodeName(name));
}

void ClipboardScreenshotWatcher::Worker::suspendAccess()
{
    active_ = false;
    if (source_) {
        // This may run inside the notifier's own signal: it goes once that returns.
        source_->setEnabled(false);
        source_->deleteLater();
        source_ = nullptr;
    }
    eventDescriptor_.reset();
    descriptor_.reset();
    candidates_.clear();
    retryScheduled_ = false;
    if (retryTimer_)
        retryTimer_->stop();
}

void ClipboardScreenshotWatcher::Worker::failAccess()
{
    logAccessFailure();
    suspendAccess();
}

void ClipboardScreenshotWatcher::Worker::logAccessFailure()
{
    qCCritical(lcHistory) << "Screenshot folder access failed; watcher stopped until explicitly restarted";
}

ClipboardScreenshotWatcher::ClipboardScreenshotWatcher(std::optional<QString> directory, Receive receive,
                                                       WaitingForFolder waitingForFolder)
    : thread_(new QThread), worker_(new Worker(std::move(directory), std::move(receive), std::move(waitingForFolder)))
{
    thread_->setObjectName(QStringLiteral("com.kelmar.clipboard.screenshots"));
    worker_->moveToThread(thread_);
    thread_->start();
}

ClipboardScreenshotWatcher::~ClipboardScreenshotWatcher()
{
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->shutDown(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    // The thread has ended: nothing of the worker runs any more.
    delete worker_;
    delete thread_;
}

void ClipboardScreenshotWatcher::start(const QUuid& generation, std::optional<WallClock::time_point> newSince)
{
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, generation, newSince] { worker->start(generation, newSince); }, Qt::QueuedConnection);
}

void ClipboardScreenshotWatcher::stop()
{
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::QueuedConnection);
}

void ClipboardScreenshotWatcher::synchronize()
{
    QMetaObject::invokeMethod(worker_, [] {}, Qt::BlockingQueuedConnection);
}

void ClipboardScreenshotWatcher::setReport(Report report)
{
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, &report] { worker->setReport(std::move(report)); }, Qt::BlockingQueuedConnection);
}

bool ClipboardScreenshotWatcher::isWatching()
{
    Worker* worker = worker_;
    bool watching = false;
    QMetaObject::invokeMethod(
        worker, [worker, &watching] { watching = worker->isWatching(); }, Qt::BlockingQueuedConnection);
    return watching;
}

} // namespace kelmar
