/*
 * Keeps key/value settings in one JSON object file shared by several processes. Every read first
 * calls refreshLocked(), which reloads the file only when its stamp has changed and reports which
 * keys differ. Writes go through update(): under mutex_ and a lock file it merges what is on disk,
 * applies the changes and replaces the file atomically. Change signals are emitted directly on the
 * store's thread and queued from elsewhere. A shared standard store lives in a static slot guarded
 * by its own mutex.
 */
#include "platform/user_defaults.h"

#include "platform/durable_file.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/settings_registry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QThread>


#include <memory>

namespace kelmar {
namespace {

using json = nlohmann::json;

// useStandard() and resetStandard() replace or empty this slot; standard() fills it lazily.
std::shared_ptr<UserDefaults>& standardSlot()
{
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}
std::mutex standardMutex;

std::string keyText(const QString& key)
{
    return key.toStdString();
}

// Bytes are stored as {"data": base64}; for example, "hi" becomes {"data":"aGk="}. An object with
// any other key, or with a non-string "data", is not a wrapper.
bool isDataWrapper(const json& value)
{
    return value.is_object() && value.size() == 1 && value.contains("data") && value["data"].is_string();
}

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject* parent)
    : UserDefaults(std::move(filePath), OutsideWrites::reported, parent)
{
}

// The first refreshLocked() loads the file before anyone can observe the store, so its change set
// is dropped. With seenOnRead there is no watcher, and an outside write is noticed only at the
// next read, through the stamp.
UserDefaults::UserDefaults(QString filePath, OutsideWrites outsideWrites, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath))
{
    (void)createPrivateFolder(QFileInfo(filePath_).absolutePath());
    {
        std::lock_guard lock(mutex_);
        refreshLocked();
    }
    if (outsideWrites == OutsideWrites::seenOnRead)
        return;
    // Another process replaces the file by rename, so watch the folder.
    watcher_ = new QFileSystemWatcher(this);
    watcher_->addPath(QFileInfo(filePath_).absolutePath());
    // directoryChanged also fires for the lock file and for temporary files; when the stamp of the
    // settings file is unchanged, refreshLocked() returns an empty set at once.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { refreshFromDisk(); });
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::foundUnreadableFile() const
{
    std::lock_guard lock(mutex_);
    return foundUnreadableFile_;
}

void UserDefaults::noteUnreadableFileTold()
{
    remove(QString::fromLatin1(Settings::settingsKeptAside.name));
}

QString UserDefaults::standardFilePath()
{
    return configDirectory() + "/" + applicationDomain + "/defaults.json";
}

UserDefaults& UserDefaults::standard()
{
    std::lock_guard lock(standardMutex);
    // Created on the first call; calling useStandard() before that puts another store in its
    // place.
    if (!standardSlot())
        standardSlot() = std::make_shared<UserDefaults>(standardFilePath());
    return *standardSlot();
}

void UserDefaults::useStandard(std::shared_ptr<UserDefaults> store)
{
    std::lock_guard lock(standardMutex);
    standardSlot() = std::move(store);
}

void UserDefaults::resetStandard()
{
    std::lock_guard lock(standardMutex);
    standardSlot().reset();
}

// Must run with mutex_ held. If the stamp is unchanged it returns nothing without reading.
// Otherwise a missing, empty or non-object file becomes an empty object. The change set covers
// both added or altered keys and vanished ones: with stored {a:1,b:2} and file {a:1,b:3,c:4} the
// result is {b,c}; with file {a:1} it is {b}.
std::set<std::string> UserDefaults::refreshLocked() const
{
    const std::optional<FileStamp> current = fileStampOf(filePath_);
    if (current == stamp_)
        return {};
    stamp_ = current;
    json fresh = json::object();
    if (auto content = readWholeFile(filePath_); content && !content->isEmpty()) {
        // With exceptions off, bad JSON yields a discarded value, which is not an object and so
        // counts as unreadable.
        json parsed = json::parse(content->constBegin(), content->constEnd(), nullptr, false);
        if (parsed.is_object())
            fresh = std::move(parsed);
        else
            foundUnreadableFile_ = true;
        // Another process found it so and kept it aside before this one read it.
        if (fresh.contains(Settings::settingsKeptAside.name))
            foundUnreadableFile_ = true;
    }
    std::set<std::string> changed;
    for (const auto& [key, value] : fresh.items())
        if (!stored_.contains(key) || stored_[key] != value)
            changed.insert(key);
    for (const auto& [key, value] : stored_.items())
        if (!fresh.contains(key))
            changed.insert(key);
    stored_ = std::move(fresh);
    return changed;
}

// The signals are emitted after the lock is released, so observers that read the store do not run
// while mutex_ is held.
void UserDefaults::refreshFromDisk()
{
    std::set<std::string> changed;
    {
        std::lock_guard lock(mutex_);
        changed = refreshLocked();
    }
    emitChanges(changed);
}

void UserDefaults::emitChanges(const std::set<std::string>& keys)
{
    for (const auto& key : keys) {
        const QString name = QString::fromStdString(key);
        Q_EMIT valueChanged(name);
    }
}

void UserDefaults::emitChangesLater(const std::set<std::string>& keys) const
{
    // A read that noticed another process's write reports it later, on the store's
    // own thread, so that no observer runs inside a getter.
    if (keys.empty())
        return;
    auto* self = const_cast<UserDefaults*>(this);
    // The queued call runs in the thread the store belongs to; the keys are copied into the lambda
    // because the caller's set goes away.
    QMetaObject::invokeMethod(self, [self, keys] { self->emitChanges(keys); }, Qt::QueuedConnection);
}

std::optional<json> UserDefaults::lookup(const QString& key) const
{
    std::optional<json> result;
    std::set<std::string> changed;
    {
        std::lock_guard lock(mutex_);
        changed = refreshLocked();
        // Looks up a copy of the value, taken under the lock after the refresh.
        const std::string name = keyText(key);
        if (const auto found = stored_.find(name); found != stored_.end())
            result = *found;
    }
    emitChangesLater(changed);
    return result;
}

bool UserDefaults::contains(const QString& key) const
{
    return lookup(key).has_value();
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const auto value = lookup(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const auto value = lookup(key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    // Values above the qint64 maximum, such as 18446744073709551615, give nothing instead of
    // wrapping to a negative number.
    if (value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value->get<qint64>();
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const auto value = lookup(key);
    // is_number() also accepts integers, so a stored 3 reads as 3.0.
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const auto value = lookup(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const auto value = lookup(key);
    if (!value || !isDataWrapper(*value))
        return std::nullopt;
    const std::string text = (*value)["data"].get<std::string>();
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<json> UserDefaults::arrayValue(const QString& key) const
{
    auto value = lookup(key);
    if (!value || !value->is_array())
        return std::nullopt;
    return value;
}

std::optional<QStringList> UserDefaults::stringArrayValue(const QString& key) const
{
    const auto value = arrayValue(key);
    if (!value)
        return std::nullopt;
    QStringList list;
    for (const auto& element : *value) {
        // One non-string element makes the whole list unavailable; ["a",1] gives nothing.
        if (!element.is_string())
            return std::nullopt;
        list.append(QString::fromStdString(element.get<std::string>()));
    }
    return list;
}

std::optional<json> UserDefaults::dictionaryValue(const QString& key) const
{
    auto value = lookup(key);
    // An object shaped like a data wrapper is reported only through dataValue().
    if (!value || !value->is_object() || isDataWrapper(*value))
        return std::nullopt;
    return value;
}

json UserDefaults::encodeData(const QByteArray& data)
{
    return json{{"data", data.toBase64().toStdString()}};
}

void UserDefaults::setBool(const QString& key, bool value) { writeOne(key, json(value)); }
void UserDefaults::setInteger(const QString& key, qint64 value) { writeOne(key, json(static_cast<std::int64_t>(value))); }
void UserDefaults::setDouble(const QString& key, double value) { writeOne(key, json(value)); }
void UserDefaults::setString(const QString& key, const QString& value) { writeOne(key, json(value.toStdString())); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { writeOne(key, encodeData(value)); }
void UserDefaults::setJson(const QString& key, const json& value) { writeOne(key, value); }
// nullopt tells update() to erase the key; removing an absent key changes nothing.
void UserDefaults::remove(const QString& key) { writeOne(key, std::nullopt); }

void UserDefaults::setStringArray(const QString& key, const QStringList& value)
{
    json array = json::array();
    for (const auto& element : value)
        array.push_back(element.toStdString());
    writeOne(key, array);
}

void UserDefaults::writeOne(const QString& key, std::optional<json> value)
{
    std::vector<std::pair<QString, std::optional<json>>> changes;
    changes.emplace_back(key, std::move(value));
    update(changes);
}

json UserDefaults::dictionaryRepresentation() const
{
    std::set<std::string> changed;
    json merged;
    {
        std::lock_guard lock(mutex_);
        changed = refreshLocked();
        // Copied under the lock, so the caller gets a snapshot that later writes cannot alter.
        merged = stored_;
    }
    emitChangesLater(changed);
    return merged;
}

// Steps run in a fixed order: mutex_, the lock file, a refresh that merges other processes'
// writes, the check for an unreadable file, the changes, and an atomic write only if something
// differs or the file is missing. A missing file is written even when no value changed, so the
// file then exists.
void UserDefaults::update(const std::vector<std::pair<QString, std::optional<json>>>& changes)
{
    std::set<std::string> changed;
    {
        std::lock_guard lock(mutex_);
        // Held for this read-modify-write; without it the write still goes ahead.
        const auto fileLock = FileLock::lockCreating(filePath_ + ".lock");
        // Merge with what other processes wrote meanwhile.
        changed = refreshLocked();

        // A file that is not a JSON object is kept aside rather than overwritten.
        // A file that holds every value already is left as it is (no write at each start).
        bool fileNeedsWriting = false;
        // refreshLocked() only flags a bad file; this second read decides whether to move it aside
        // before the object is written over it.
        if (auto content = readWholeFile(filePath_); content && !content->isEmpty()) {
            const json parsed = json::parse(content->constBegin(), content->constEnd(), nullptr, false);
            if (!parsed.is_object()) {
                // The file is renamed to, for example, "defaults.json.unreadable-" followed by the
                // current seconds since the Unix epoch.
                const QString aside = filePath_ + ".unreadable-" + QString::number(QDateTime::currentSecsSinceEpoch());
                QFile::rename(filePath_, aside);
                fileNeedsWriting = true;
                // Whichever process this is, the program learns of it from the new file.
                foundUnreadableFile_ = true;
                // The aside name is stored under settingsKeptAside, so other processes reading the
                // new file set their own flag in refreshLocked().
                stored_[Settings::settingsKeptAside.name] = QFileInfo(aside).fileName().toStdString();
                changed.insert(Settings::settingsKeptAside.name);
            }
        } else if (!content) {
            fileNeedsWriting = true;
        }

        for (const auto& [key, value] : changes) {
            const std::string name = keyText(key);
            const bool had = stored_.contains(name);
            if (value) {
                // Setting a key to the value it already holds neither reports a change nor writes
                // the file.
                if (!had || stored_[name] != *value) {
                    changed.insert(name);
                    fileNeedsWriting = true;
                }
                stored_[name] = *value;
            } else if (had) {
                stored_.erase(name);
                changed.insert(name);
                fileNeedsWriting = true;
            }
        }
        if (fileNeedsWriting) {
            // Compact output without ASCII escaping; invalid UTF-8 in strings is replaced instead
            // of making dump() throw.
            const std::string text = stored_.dump(-1, ' ', false, json::error_handler_t::replace);
            // The new stamp is recorded only after a successful write, so the next refresh and the
            // watcher's signal do not treat this write as an outside change.
            if (writeFileAtomically(filePath_, QByteArray::fromStdString(text), QStringLiteral(".defaults-")))
                stamp_ = fileStampOf(filePath_);
        }
    }
    // Written from a worker thread (the history's identifiers after a merge): observers
    // hear of it on the store's own thread.
    if (QThread::currentThread() != thread())
        emitChangesLater(changed);
    else
        emitChanges(changed);
}

} // namespace kelmar

#include "moc_user_defaults.cpp"
