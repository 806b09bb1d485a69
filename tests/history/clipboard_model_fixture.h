#pragma once

#include "history/clipboard_model.h"
#include "history/clipboard_secure_storage.h"
#include "platform/durable_file.h"
#include "platform/keychain.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "platform/uuid_text.h"
#include "support/qstring_printer.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <memory>
#include <sys/stat.h>

namespace kelmar::testing {

// Counts the changes of one setting in the shared store, as a spy on its change signal.
class SettingChanges final {
public:
    template <typename Setting>
    explicit SettingChanges(const Setting& setting)
    {
        Settings::onChange(UserDefaults::standard(), setting, &context_, [this] { ++count_; });
    }
    int count() const { return count_; }
    int size() const { return count_; }

private:
    QObject context_;
    int count_ = 0;
};

// The screenshots switch as its bound control sets it: only a change is stored.
inline void chooseScreenshots(bool on)
{
    if (Settings::read(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots) != on)
        Settings::write(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots, on);
}

// A history folder prepared file by file, and stores started on it with a clock
// the test controls.
class ClipboardModelTest : public ::testing::Test {
public:
    // An arbitrary fixed "now": 2024-01-01 00:00:00 UTC.
    static constexpr double startTime = 725846400.0;

    void SetUp() override
    {
        folder_ = ClipboardModel::historyFolder();
        quiet();
    }

    // A fresh home, keychain and settings within one test (for tables of cases).
    void renewHome()
    {
        TemporaryHome::renew();
        folder_ = ClipboardModel::historyFolder();
        quiet();
    }

    // No copy sound while testing.
    static void quiet() { UserDefaults::standard().setBool(Settings::copySound.name, false); }

    std::unique_ptr<ClipboardModel> start()
    {
        return std::make_unique<ClipboardModel>([this] { return now_; });
    }

    QString path(const QString& name) const { return folder_ + "/" + name; }

    // A record whose sealed payload (if any) is written as "<UUID>.<extension>".
    ClipboardRecord record(ClipboardKind kind, const QString& preview, double ageSeconds, bool pinned = false,
                           std::optional<QByteArray> payload = std::nullopt)
    {
        ClipboardRecord made{QUuid::createUuid(), kind, preview, now_.addingSeconds(-ageSeconds), std::nullopt,
                             pinned, std::nullopt};
        if (payload) {
            made.dataFile = uuidText(made.id) + "." + payloadExtension(kind);
            EXPECT_TRUE(ClipboardSecureStorage::write(*payload, path(*made.dataFile)));
        }
        return made;
    }

    // A text record whose payload is its preview.
    ClipboardRecord text(const QString& preview, double ageSeconds, bool pinned = false)
    {
        return record(ClipboardKind::text, preview, ageSeconds, pinned, preview.toUtf8());
    }

    void writeIndex(const std::vector<ClipboardRecord>& records)
    {
        ASSERT_TRUE(ClipboardSecureStorage::write(encodeHistoryIndex(records), path("history.json")));
    }

    std::vector<ClipboardRecord> readIndex() const
    {
        auto plain = ClipboardSecureStorage::read(folder_ + "/history.json");
        EXPECT_TRUE(plain);
        if (!plain)
            return {};
        auto records = decodeHistoryIndex(*plain);
        EXPECT_TRUE(records);
        return records ? *records : std::vector<ClipboardRecord>{};
    }

    // A file's bytes and its type and mode.
    struct FileState {
        QByteArray bytes;
        mode_t mode = 0;
        bool operator==(const FileState&) const = default;
        friend void PrintTo(const FileState& state, std::ostream* out)
        {
            *out << "mode " << std::oct << state.mode << std::dec << ", " << state.bytes.size() << " bytes";
        }
    };
    // Every file and folder below the application's data folder.
    std::map<QString, FileState> diskState() const { return stateBelow(QFileInfo(folder_).path()); }
    // The settings file.
    std::map<QString, FileState> settingsState() const
    {
        return stateBelow(QFileInfo(UserDefaults::standardFilePath()).path());
    }

    static std::map<QString, FileState> stateBelow(const QString& top)
    {
        std::map<QString, FileState> state;
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            FileState entry;
            QFile f(file);
            if (QFileInfo(file).isFile() && f.open(QIODevice::ReadOnly))
                entry.bytes = f.readAll();
            struct stat info {};
            ::lstat(QFile::encodeName(file).constData(), &info);
            entry.mode = info.st_mode;
            state[file] = entry;
        }
        return state;
    }

    QStringList folderEntries() const
    {
        return QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name);
    }

    static std::vector<QString> previews(const std::vector<ClipboardRecord>& records)
    {
        std::vector<QString> result;
        for (const auto& record : records)
            result.push_back(record.preview);
        return result;
    }

    static QStringList ids(const std::vector<ClipboardRecord>& records)
    {
        QStringList result;
        for (const auto& record : records)
            result.append(uuidText(record.id));
        return result;
    }

    static void putFile(const QString& file, const QByteArray& bytes)
    {
        ASSERT_TRUE(createPrivateFolder(QFileInfo(file).path()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    Timestamp now_{startTime};
    QString folder_;
};

} // namespace kelmar::testing
