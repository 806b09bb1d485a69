/*
 * Tests UserDefaults, a key-value store kept as one JSON object in a file, with typed setters and
 * getters whose optionals are empty for a missing key or a value of another type. Each write
 * merges with the file's current content, so several stores on one path, standing in for separate
 * processes, see one another's writes, and valueChanged also reports keys another store wrote. A
 * write that would not change the content leaves the file alone, and an unparseable file is moved
 * aside instead of overwritten. Settings::read falls back to registry values for keys that are not
 * stored.
 */
#include "platform/user_defaults.h"

#include "platform/durable_file.h"
#include "platform/settings_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmar {
namespace {

using json = nlohmann::json;

TEST(UserDefaults, StoresEachTypeAndReadsItBackAfterReopening)
{
    const QString path = UserDefaults::standardFilePath();
    {
        // The first store is closed at the end of the scope, so the values read below come from
        // the file.
        UserDefaults defaults(path);
        defaults.setBool("clipboard.flag", false);
        defaults.setInteger("clipboard.count", 200);
        defaults.setDouble("clipboard.ratio", 0.5);
        defaults.setString("clipboard.name", QStringLiteral("Grüße"));
        // The bytes include a zero and 0xff, so they survive neither as a C string nor as UTF-8
        // text; the base64 test below shows how they are stored.
        defaults.setData("clipboard.blob", QByteArray("\x00\x01\xff", 3));
        defaults.setStringArray("clipboard.list", {"A", "B"});
        defaults.setJson("clipboard.dict", json{{"k", 1}});
    }
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.boolValue("clipboard.flag"), false);
    EXPECT_EQ(reopened.integerValue("clipboard.count"), 200);
    EXPECT_EQ(reopened.doubleValue("clipboard.ratio"), 0.5);
    EXPECT_EQ(reopened.stringValue("clipboard.name"), QStringLiteral("Grüße"));
    EXPECT_EQ(reopened.dataValue("clipboard.blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reopened.stringArrayValue("clipboard.list"), QStringList({"A", "B"}));
    EXPECT_EQ(reopened.dictionaryValue("clipboard.dict"), json({{"k", 1}}));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The file is 0600 and its folder 0700, so only the owner can read or enter them.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Values written again as they stand leave the file alone (the program sets several at
// each start); a real change, or a missing file, writes it.
TEST(UserDefaults, WritesTheFileOnlyWhenItsContentChanges)
{
    const QString path = UserDefaults::standardFilePath();
    const auto fileState = [&path] {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Inode plus nanosecond modification time: a rewrite that replaces the file changes the
        // inode, and one in place changes the time, so either shows up.
        return std::pair{info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
    };
    UserDefaults defaults(path);
    defaults.update({{"clipboard.flag", json(false)}, {"clipboard.name", json("Grüße")}});
    const auto written = fileState();
    const auto bytes = readWholeFile(path);
    ASSERT_TRUE(bytes);

    defaults.setBool("clipboard.flag", false);
    // Removing a key that is absent is also no change.
    defaults.update({{"clipboard.name", json("Grüße")}, {"clipboard.absent", std::nullopt}});
    UserDefaults other(path); // another process's view of the same file
    // A second store setting the same value writes nothing either.
    other.setBool("clipboard.flag", false);
    EXPECT_EQ(fileState(), written) << "rewritten although nothing changed";
    EXPECT_EQ(readWholeFile(path).value(), *bytes);

    defaults.setBool("clipboard.flag", true);
    EXPECT_NE(fileState(), written);
    // other sees the new value without being reopened, because reads pick up the file.
    EXPECT_EQ(other.boolValue("clipboard.flag"), true);

    ASSERT_TRUE(QFile::remove(path));
    // The value matches what is held in memory, but the file is gone, so it is written anyway.
    defaults.setBool("clipboard.flag", true);
    ASSERT_TRUE(QFileInfo::exists(path)) << "a missing file is written again";
    EXPECT_EQ(UserDefaults(path).boolValue("clipboard.flag"), true);
}

TEST(UserDefaults, AValueOfAnotherTypeReadsAsMissing)
{
    UserDefaults defaults(UserDefaults::standardFilePath());
    defaults.setString("clipboard.copySound", "yes");
    defaults.setDouble("clipboard.maxItems", 2.5);
    defaults.setJson("clipboard.list", json::array({"a", 1}));
    // The string "yes" is not a bool, so it reads as missing, and the overload with a fallback
    // returns true.
    EXPECT_FALSE(defaults.boolValue("clipboard.copySound").has_value());
    EXPECT_TRUE(defaults.boolValue("clipboard.copySound", true));
    EXPECT_FALSE(defaults.integerValue("clipboard.maxItems").has_value());
    EXPECT_FALSE(defaults.dataValue("clipboard.copySound").has_value());
    EXPECT_FALSE(defaults.stringArrayValue("clipboard.list").has_value());
    defaults.setInteger("clipboard.whole", 3);
    // Conversion goes one way only: a stored integer reads as a double, while 2.5 does not read as
    // an integer.
    EXPECT_EQ(defaults.doubleValue("clipboard.whole"), 3.0);
}

TEST(UserDefaults, StoredValuesOverrideTheRegistryFallbackAndRemoveRevealsIt)
{
    UserDefaults defaults(UserDefaults::standardFilePath());
    // With nothing stored, the registry fallback "Native System" is what is read.
    EXPECT_EQ(Settings::read(defaults, Settings::themeMode), QStringLiteral("Native System"));
    defaults.setString("clipboard.theme.mode", "Dark");
    EXPECT_EQ(Settings::read(defaults, Settings::themeMode), QStringLiteral("Dark"));
    defaults.remove("clipboard.theme.mode");
    EXPECT_FALSE(defaults.stringValue("clipboard.theme.mode").has_value());
    EXPECT_EQ(Settings::read(defaults, Settings::themeMode), QStringLiteral("Native System"));
}

TEST(UserDefaults, SeesAndReportsWritesOfAnotherProcess)
{
    const QString path = UserDefaults::standardFilePath();
    UserDefaults ours(path);
    ours.setBool("clipboard.watchdog.intentionalQuit", false);
    QSignalSpy changes(&ours, &UserDefaults::valueChanged);

    // Another process writes the same file (a second store stands in for it).
    UserDefaults theirs(path);
    theirs.setBool("clipboard.watchdog.intentionalQuit", true);

    EXPECT_EQ(ours.boolValue("clipboard.watchdog.intentionalQuit"), true);
    // The write merges with the file as it stands at write time, keeping the flag theirs wrote.
    ours.setInteger("clipboard.maxItems", 300); // merges, loses nothing of theirs
    UserDefaults third(path);
    EXPECT_EQ(third.boolValue("clipboard.watchdog.intentionalQuit"), true);
    EXPECT_EQ(third.integerValue("clipboard.maxItems"), 300);
    // The report of the outside write may come later, so events are processed for up to two
    // seconds until a change names that key.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const auto& call : changes)
            if (call.at(0).toString() == "clipboard.watchdog.intentionalQuit")
                return true;
        return false;
    }, 2000));
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    const QString path = UserDefaults::standardFilePath();
    ASSERT_TRUE(writeFileAtomically(path, "not json {"));
    UserDefaults defaults(path);
    // An unparseable file reads as empty.
    EXPECT_FALSE(defaults.contains("anything"));
    defaults.setBool("clipboard.autoSync", false);
    EXPECT_EQ(defaults.boolValue("clipboard.autoSync"), false);
    // By the time of the write, the old file is under a defaults.json.unreadable-* name, kept byte
    // for byte.
    const auto aside = QFileInfo(path).dir().entryList({"defaults.json.unreadable-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).dir().filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "not json {");
}

// Whichever process keeps the unreadable file aside (the watchdog clearing its flag, say),
// a store that reads the file only afterwards learns of it from the new file, until the
// mark naming the file kept is removed (the program told the user).
TEST(UserDefaults, AFileKeptAsideByAnotherProcessIsStillFound)
{
    const QString path = UserDefaults::standardFilePath();
    ASSERT_TRUE(writeFileAtomically(path, "{\"clipboard.autoSync\": fal"));
    {
        UserDefaults watchdogs(path, UserDefaults::OutsideWrites::seenOnRead);
        Settings::write(watchdogs, Settings::intentionalQuit, false);
        // The watchdog store reports the unreadable file it found itself.
        EXPECT_TRUE(watchdogs.foundUnreadableFile());
    }
    const auto aside = QFileInfo(path).dir().entryList({"defaults.json.unreadable-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);

    UserDefaults programs(path);
    // This store opens the new, readable file and learns of the kept file through
    // settingsKeptAside, which holds the kept file's name.
    EXPECT_TRUE(programs.foundUnreadableFile());
    EXPECT_EQ(Settings::read(programs, Settings::settingsKeptAside), aside.first());
    // The watchdog's write survived in the new file.
    EXPECT_EQ(programs.boolValue(Settings::key(Settings::intentionalQuit)), false);
    programs.noteUnreadableFileTold();
    EXPECT_TRUE(programs.foundUnreadableFile()) << "it was found in this run";
    // A store opened after noteUnreadableFileTold no longer reports the file.
    EXPECT_FALSE(UserDefaults(path).foundUnreadableFile());
}

TEST(UserDefaults, DataIsStoredAsABase64Wrapper)
{
    const QString path = UserDefaults::standardFilePath();
    UserDefaults defaults(path);
    defaults.setData("clipboard.screenshotFolder.bookmark", "hi");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json stored = json::parse(file.readAll().toStdString());
    // The bytes "hi" are stored as an object whose "data" member holds their base64 text.
    EXPECT_EQ(stored["clipboard.screenshotFolder.bookmark"], json({{"data", "aGk="}}));
}

TEST(UserDefaults, UpdateWritesAndRemovesSeveralKeysInOneChange)
{
    const QString path = UserDefaults::standardFilePath();
    UserDefaults defaults(path);
    defaults.setString("clipboard.theme.mode", "Curated");
    defaults.setString("clipboard.theme.text", "FFFFFF");

    QSignalSpy changes(&defaults, &UserDefaults::valueChanged);
    std::vector<std::pair<QString, std::optional<json>>> batch;
    batch.emplace_back("clipboard.theme.text", std::nullopt);
    batch.emplace_back("clipboard.theme.mode", json("Custom"));
    batch.emplace_back("clipboard.theme.app", json(false));
    defaults.update(batch);

    // A single update call emits one valueChanged per key, the removal included.
    EXPECT_EQ(changes.count(), 3);
    UserDefaults reopened(path);
    EXPECT_FALSE(reopened.contains("clipboard.theme.text"));
    EXPECT_EQ(reopened.stringValue("clipboard.theme.mode"), QStringLiteral("Custom"));
    EXPECT_EQ(reopened.boolValue("clipboard.theme.app"), false);
}

TEST(UserDefaults, DictionaryRepresentationHoldsTheStoredValues)
{
    UserDefaults defaults(UserDefaults::standardFilePath());
    defaults.setString("clipboard.theme.mode", "Curated");
    defaults.setInteger("clipboard.maxItems", 200);
    // Only stored keys appear; themeApp is absent from the representation, yet Settings still
    // reads it as true from the registry.
    EXPECT_EQ(defaults.dictionaryRepresentation(), json({{"clipboard.theme.mode", "Curated"}, {"clipboard.maxItems", 200}}));
    // What is not stored reads as the registry's fallback, and only there.
    EXPECT_EQ(Settings::read(defaults, Settings::themeApp), true);
}

} // namespace
} // namespace kelmar
