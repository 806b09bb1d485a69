#pragma once

#include "platform/file_stamp.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QFileSystemWatcher;

namespace kelmar {

// The application's settings store: one JSON object of key -> value in
// $XDG_CONFIG_HOME/com.kelmar.clipboard/defaults.json (0600, atomic writes under a
// file lock). Values keep their type: booleans, integers, doubles, strings, data
// ({"data": "<base64>"}), arrays and dictionaries. A value of another type than the
// one asked for reads as missing. What a setting reads as while nothing is stored is the
// settings registry's to say (platform/settings_registry.h), nobody else's.
// Writes by other processes (the watchdog) are seen on the next read and reported
// through valueChanged.
class UserDefaults final : public QObject {
    Q_OBJECT

public:
    explicit UserDefaults(QString filePath, QObject* parent = nullptr);
    // Whether writes by other processes are reported through valueChanged as they happen
    // (the file's folder is watched), or only seen by the next read. The folder watch
    // costs a long-running helper more memory than everything else it does.
    enum class OutsideWrites { reported, seenOnRead };
    UserDefaults(QString filePath, OutsideWrites outsideWrites, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The store of the domain com.kelmar.clipboard.
    static UserDefaults& standard();
    // Drops the shared store so the next standard() reads the environment again (tests).
    static void resetStandard();
    // Makes `store` the shared store until the next reset or replacement: tests that run
    // several programs' homes in one process hand each its own, which lives as long as
    // they hold it.
    static void useStandard(std::shared_ptr<UserDefaults> store);
    static QString standardFilePath();

    QString filePath() const { return filePath_; }

    bool contains(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    // Integers read as doubles too, as both are numbers.
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<nlohmann::json> arrayValue(const QString& key) const;
    // An array whose elements are all strings.
    std::optional<QStringList> stringArrayValue(const QString& key) const;
    std::optional<nlohmann::json> dictionaryValue(const QString& key) const;

    // Fallback helpers for the common "read with a built-in default" pattern.
    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    qint64 integerValue(const QString& key, qint64 fallback) const { return integerValue(key).value_or(fallback); }
    double doubleValue(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringValue(const QString& key, const QString& fallback) const { return stringValue(key).value_or(fallback); }

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setStringArray(const QString& key, const QStringList& value);
    // Arrays and dictionaries (and any other JSON value) as they stand.
    void setJson(const QString& key, const nlohmann::json& value);
    void remove(const QString& key);
    // Several writes and removals (a missing value) in one locked write of the file, in order.
    // A file that already holds them all is not written again.
    void update(const std::vector<std::pair<QString, std::optional<nlohmann::json>>>& changes);

    // Every stored key with its value.
    nlohmann::json dictionaryRepresentation() const;

    // Encodes data the way the file stores it.
    static nlohmann::json encodeData(const QByteArray& data);

    // Whether this store found its file unreadable (not a JSON object) and so started from
    // the defaults (the file is kept aside at the first write), or found the file that
    // another process wrote after it kept an unreadable one aside (it names the one kept,
    // under Settings::settingsKeptAside, until the program has told the user).
    bool foundUnreadableFile() const;
    // The user was told of it: the name of the file kept aside goes from the file, so the
    // next run does not tell again (this store still says it found it).
    void noteUnreadableFileTold();

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    std::optional<nlohmann::json> lookup(const QString& key) const;
    // Re-reads the file when it changed on disk; returns the keys whose values changed.
    std::set<std::string> refreshLocked() const;
    void writeOne(const QString& key, std::optional<nlohmann::json> value);
    void refreshFromDisk();
    void emitChanges(const std::set<std::string>& keys);
    // The same, queued to the store's thread (for readers).
    void emitChangesLater(const std::set<std::string>& keys) const;

    QString filePath_;
    mutable std::mutex mutex_;
    mutable nlohmann::json stored_ = nlohmann::json::object();
    mutable std::optional<FileStamp> stamp_; // of the file as last read or written
    mutable bool foundUnreadableFile_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
};

} // namespace kelmar
