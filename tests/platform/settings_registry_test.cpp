/*
 * Keeps the settings registry the one place that names settings keys and their defaults, and
 * checks its typed reads and writes. A small C++ literal scanner feeds looksLikeSettingsKey, so
 * source-wide tests can find key-shaped strings outside the registry header and count each
 * declaration in it. A regular expression finds any other default given beside the registry's.
 * Store tests use a UserDefaults file in a temporary folder to check change signals, bounds,
 * allowed texts, fallbacks on wrong types and the stored JSON.
 */
#include "platform/settings_registry.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace kelmar {
namespace {

using json = nlohmann::json;

// A string literal of a source file, with the line it starts on.
struct SourceLiteral final {
    QString text;
    int line = 0;
};

// The string literals of C++ source, comments and character literals passed over (raw
// strings included), so a key named in a comment is not taken for a use.
std::vector<SourceLiteral> stringLiteralsOf(const QByteArray& source)
{
    std::vector<SourceLiteral> literals;
    int line = 1;
    const qsizetype size = source.size();
    qsizetype i = 0;
    // Moves i up to to, never past the end, and counts the newlines it passes, so line stays the
    // line of i for the branches that use it.
    const auto advance = [&](qsizetype to) {
        for (; i < to && i < size; ++i)
            if (source[i] == '\n')
                ++line;
    };
    while (i < size) {
        const char c = source[i];
        const char next = i + 1 < size ? source[i + 1] : '\0';
        // A line comment is skipped up to its newline, not over it, so the next turn counts that
        // newline through advance.
        if (c == '/' && next == '/') {
            const qsizetype end = source.indexOf('\n', i);
            advance(end < 0 ? size : end);
        } else if (c == '/' && next == '*') {
            const qsizetype end = source.indexOf("*/", i + 2);
            advance(end < 0 ? size : end + 2);
        } else if (c == 'R' && next == '"' && (i == 0 || !QChar::isLetterOrNumber(uchar(source[i - 1])))) {
            const qsizetype open = source.indexOf('(', i + 2);
            const QByteArray closing = ')' + source.mid(i + 2, open - i - 2) + '"';
            const qsizetype end = source.indexOf(closing, open);
            // Taken before advance counts the raw string's own newlines, so the literal reports
            // the line it opens on.
            const int startLine = line;
            const QByteArray text = source.mid(open + 1, end - open - 1);
            advance(end < 0 ? size : end + closing.size());
            literals.push_back({QString::fromUtf8(text), startLine});
        } else if (c == '\'' && i > 0 && QChar::isDigit(uchar(source[i - 1]))) {
            advance(i + 1); // a digit separator
        } else if (c == '"' || c == '\'') {
            QByteArray text;
            const int startLine = line;
            ++i;
            while (i < size && source[i] != c && source[i] != '\n') {
                if (source[i] == '\\' && i + 1 < size) {
                    text += source[i];
                    ++i;
                }
                text += source[i];
                ++i;
            }
            ++i;
            if (c == '"')
                literals.push_back({QString::fromUtf8(text), startLine});
        } else {
            advance(i + 1);
        }
    }
    return literals;
}

// Literals shaped like a settings key: the "clipboard.", "kelmar.updates." and
// "reel.signin." names the settings file uses. "clipboard.fill" is a symbol name of the icon set.
bool looksLikeSettingsKey(const QString& literal)
{
    // Anchored at the start, so one of the three prefixes and its dot must open the literal:
    // kelmar.account.store does not match, nor does text that only holds clipboard. further in.
    static const QRegularExpression keyShape(QStringLiteral("^(clipboard|kelmar\\.updates|reel\\.signin)\\."));
    // Only the exact name is excluded; clipboard.fill.x would still count as a key.
    return keyShape.match(literal).hasMatch() && literal != QLatin1String("clipboard.fill");
}

TEST(SettingsRegistry, KeyScanFindsKeysInCodeButNotInCommentsOrIconNames)
{
    struct Case {
        const char* source;
        std::vector<int> keyLines;
    };
    // Each case lists the lines a key must be found on. In the fifth, the bare prefix clipboard.
    // counts, since a key can be built on it. In the seventh, the escaped quote keeps clipboard.no
    // inside text that does not start with it, while the raw string before it is found.
    const Case cases[] = {
        {"defaults.boolValue(QStringLiteral(\"clipboard.newSwitch\"), true);", {1}},
        {"// reads \"clipboard.newSwitch\"\nint x;", {}},
        {"/* \"clipboard.a\"\n \"clipboard.b\" */\nf(\"kelmar.updates.channel\");", {3}},
        {"icon(QStringLiteral(\"clipboard.fill\"));", {}},
        {"const char c = '\"';\nauto k = QStringLiteral(\"clipboard.\") + name;", {2}},
        {"wait(20'000, \"clipboard.afterSeparator\");", {1}},
        {"auto s = R\"x(clipboard.raw)x\";\nauto t = \"text \\\" clipboard.no\";", {1}},
        {"setObjectName(\"kelmar.account.store\");", {}},
        {"return QStringLiteral(\"reel.signin.lock.\") + digest;", {1}},
    };
    for (const Case& each : cases) {
        std::vector<int> found;
        for (const SourceLiteral& literal : stringLiteralsOf(QByteArray(each.source)))
            if (looksLikeSettingsKey(literal.text))
                found.push_back(literal.line);
        EXPECT_EQ(found, each.keyLines) << each.source;
    }
}

// Every settings key is written once, in the registry: a key anywhere else in the program
// (tools and benchmarks included) fails here. The tests are left out: they check the
// stored file format with literal keys on purpose.
TEST(SettingsRegistry, NoSettingsKeyIsWrittenOutsideTheRegistry)
{
    const QString root = QStringLiteral(KELMAR_SOURCE_DIR);
    const QString registryFile = root + QStringLiteral("/platform/settings_registry.h");
    QStringList problems;
    int scanned = 0;
    QStringList paths;
    // Top-level folders named tests or starting with build are skipped whole; tests folders deeper
    // down are passed over file by file.
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder == QLatin1String("tests") || folder.startsWith(QLatin1String("build")))
            continue;
        QDirIterator files(root + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            paths << files.next();
    }
    for (const QString& path : paths) {
        const QString relative = path.mid(root.size() + 1);
        if (relative.split(QLatin1Char('/')).contains(QStringLiteral("tests")) || path == registryFile)
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++scanned;
        for (const SourceLiteral& literal : stringLiteralsOf(file.readAll()))
            if (looksLikeSettingsKey(literal.text))
                problems << QStringLiteral("%1:%2: the settings key \"%3\" belongs in platform/settings_registry.h")
                                .arg(relative)
                                .arg(literal.line)
                                .arg(literal.text);
    }
    // Guards against passing on nothing: a scan of 100 files or fewer is taken as the source root
    // not being found.
    EXPECT_GT(scanned, 100) << "the source tree was not found at " << root.toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(SettingsRegistry, DeclaresEachKeyOnce)
{
    QFile file(QStringLiteral(KELMAR_SOURCE_DIR "/platform/settings_registry.h"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // How often each key-shaped literal appears in the registry header. More than 40 distinct
    // names shows the header was read, and a count above 1 is a key declared twice.
    std::map<QString, int> declared;
    for (const SourceLiteral& literal : stringLiteralsOf(file.readAll()))
        if (looksLikeSettingsKey(literal.text))
            ++declared[literal.text];
    EXPECT_GT(declared.size(), 40u);
    for (const auto& [name, count] : declared)
        EXPECT_EQ(count, 1) << name.toStdString();
}

// A registration of defaults, a typed read given a fallback, or its result given one.
const QRegularExpression& secondDefaultSource()
{
    // Three alternatives: a call of registerDefaults; one of four scalar reads whose argument list
    // reaches a comma at its own level, that is, a second argument; or one of six reads followed
    // by .value_or(. Arguments may hold one level of parentheses but no semicolon. So
    // boolValue(Settings::key(Settings::copySound), true) matches through the group up to the
    // comma, while boolValue(Settings::key(x)) == false reaches no comma and does not match.
    static const QRegularExpression secondDefault(QStringLiteral(
        R"(registerDefaults\s*\(|\b(boolValue|integerValue|doubleValue|stringValue)\s*\(([^();]|\([^();]*\))*,|\b(boolValue|integerValue|doubleValue|stringValue|dataValue|stringArrayValue)\s*\(([^();]|\([^();]*\))*\)\s*\.\s*value_or\s*\()"));
    return secondDefault;
}

// The registry's fallback is a key's only default: nothing else in the program registers
// one, or reads a stored value with a fallback of its own, so no reader can see another
// default than the others. A second default source anywhere fails here.
TEST(SettingsRegistry, NoKeyHasASecondDefaultSource)
{
    const QString root = QStringLiteral(KELMAR_SOURCE_DIR);
    const QRegularExpression& secondDefault = secondDefaultSource();
    // The store and the registry themselves; and the Customize colour rows, which show
    // starting colours of their own (not the registry's) while a colour key holds nothing.
    const QStringList allowed{QStringLiteral("platform/settings_registry.cpp"), QStringLiteral("platform/user_defaults.h"),
                              QStringLiteral("platform/user_defaults.cpp"),
                              QStringLiteral("settings/clipboard_customize_settings.cpp")};
    QStringList problems;
    int scanned = 0;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Hidden top-level folders are skipped here as well, unlike in the key scan.
        if (folder == QLatin1String("tests") || folder.startsWith(QLatin1String("build")) || folder.startsWith(QLatin1Char('.')))
            continue;
        QDirIterator files(root + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = path.mid(root.size() + 1);
            if (allowed.contains(relative) || relative.split(QLatin1Char('/')).contains(QStringLiteral("tests")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++scanned;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = secondDefault.globalMatch(text); match.hasNext();) {
                const auto found = match.next();
                // A match's line is one more than the number of newlines before its start.
                const int line = static_cast<int>(text.left(found.capturedStart()).count(QLatin1Char('\n'))) + 1;
                problems << QStringLiteral("%1:%2: \"%3\" gives a setting a default beside the registry's")
                                .arg(relative)
                                .arg(line)
                                .arg(found.captured().simplified());
            }
        }
    }
    EXPECT_GT(scanned, 100) << "the source tree was not found at " << root.toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(SettingsRegistry, TheSecondDefaultScanFindsFallbacksAndRegistrations)
{
    const QRegularExpression& secondDefault = secondDefaultSource();
    // Each sample comes with whether the expression must find it. A second argument, value_or or a
    // registration is a fallback; a one-argument read, even inside a comparison or an if, is not.
    const std::pair<const char*, bool> samples[] = {
        {"defaults.boolValue(Settings::key(Settings::copySound), true);", true},
        {"defaults.stringValue(QString::fromLatin1(key), QStringLiteral(\"x\"))", true},
        {"defaults.stringValue(key).value_or(fallback)", true},
        {"defaults.registerDefaults(values);", true},
        {"Settings::read(defaults, Settings::copySound);", false},
        {"defaults.boolValue(Settings::key(Settings::googleDriveTokenStored)) == false", false},
        {"if (const auto stored = defaults.dataValue(key))", false},
    };
    for (const auto& [sample, found] : samples)
        EXPECT_EQ(secondDefault.match(QString::fromLatin1(sample)).hasMatch(), found) << sample;
}

TEST(SettingsRegistry, EachKeysChangeSignalHearsOnlyThatKeyWithItsReadValue)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    QObject context;
    std::vector<qint64> limits;
    std::vector<QString> duplicates;
    int themeChanges = 0;
    int pinnedChanges = 0;
    // Listeners may take the read value, typed as the setting is, or nothing; each lives as long
    // as context.
    Settings::onChange(defaults, Settings::cloudLimit, &context, [&](qint64 value) { limits.push_back(value); });
    Settings::onChange(defaults, Settings::cloudDuplicates, &context, [&](const QString& value) { duplicates.push_back(value); });
    Settings::onChange(defaults, Settings::theme, &context, [&] { ++themeChanges; });
    Settings::onChange(defaults, Settings::pinnedItemIDs, &context, [&] { ++pinnedChanges; });

    Settings::write(defaults, Settings::cloudLimit, 300);
    defaults.setInteger(Settings::key(Settings::cloudLimit), 900000); // written by hand: heard bounded
    Settings::write(defaults, Settings::copySound, false);
    defaults.setString(QStringLiteral("clipboard.cloudLimitX"), QStringLiteral("a key that only starts alike"));
    defaults.setString(Settings::key(Settings::cloudDuplicates), QStringLiteral("not allowed"));
    Settings::write(defaults, Settings::themeAccent, QStringLiteral("FF0000"));
    Settings::write(defaults, Settings::themeUseCards, false);
    Settings::writeStringList(defaults, Settings::pinnedItemIDs, {QStringLiteral("a")});
    Settings::remove(defaults, Settings::cloudLimit);

    // limits hears 300 from the write, then the 900000 written straight into the store bounded to
    // 5000, then the fallback 200 once the key is removed. The write to clipboard.cloudLimitX adds
    // nothing.
    EXPECT_EQ(limits, (std::vector<qint64>{300, 5000, 200}));
    EXPECT_EQ(duplicates, (std::vector<QString>{QStringLiteral("Skip identical items")}));
    // The listeners without a value only count: theme is heard twice across these writes, and
    // pinned items once, from writeStringList.
    EXPECT_EQ(themeChanges, 2);
    EXPECT_EQ(pinnedChanges, 1);

    // Nothing after the reader is gone.
    int heard = 0;
    {
        // The connection lasts while its context object does: the write inside this scope is heard
        // once, and the one after it by no one.
        QObject shortLived;
        Settings::onChange(defaults, Settings::copySound, &shortLived, [&](bool) { ++heard; });
        Settings::write(defaults, Settings::copySound, true);
    }
    Settings::write(defaults, Settings::copySound, false);
    EXPECT_EQ(heard, 1);
}

TEST(SettingsRegistry, StoredValuesKeepTheStoresFormats)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    EXPECT_FALSE(Settings::readData(defaults, Settings::photoAccess).has_value());
    EXPECT_FALSE(Settings::readOptionalBool(defaults, Settings::googleDriveTokenStored).has_value());
    Settings::writeData(defaults, Settings::photoAccess, QByteArray("hi"));
    Settings::writeStringList(defaults, Settings::pinnedItemIDs, {QStringLiteral("a"), QStringLiteral("b")});
    Settings::writeBool(defaults, Settings::googleDriveTokenStored, false);
    Settings::writeJson(defaults, Settings::savedAppearance, json{{"clipboard.theme.mode", "Curated"}});
    EXPECT_EQ(Settings::readData(defaults, Settings::photoAccess), QByteArray("hi"));
    EXPECT_EQ(Settings::readStringList(defaults, Settings::pinnedItemIDs), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(Settings::readOptionalBool(defaults, Settings::googleDriveTokenStored), false);
    EXPECT_EQ(Settings::readDictionary(defaults, Settings::savedAppearance), (json{{"clipboard.theme.mode", "Curated"}}));

    // The file holds each type in its own shape: data as an object with one data member, a list as
    // an array, a boolean as it is, and a dictionary as a nested object.
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(json::parse(file.readAll().toStdString()),
              json({{"clipboard.iPhonePhotoAccess", {{"data", "aGk="}}},
                    {"clipboard.pinnedItemIDs.v1", {"a", "b"}},
                    {"clipboard.googleDrive.refreshTokenStored", false},
                    {"clipboard.appearance.saved.v1", {{"clipboard.theme.mode", "Curated"}}}}));
}

// Each test gets a fresh store file in its own temporary folder. folder is declared first, so it
// exists before defaults is built from its path.
class SettingsRegistryStore : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
};

TEST_F(SettingsRegistryStore, IntegersReadAndWriteWithinTheirBounds)
{
    constexpr Settings::IntegerSetting limit{"test.limit", 200, 1, 5000};
    const QString key = Settings::key(limit);
    struct Case {
        const char* what;
        std::optional<json> stored;
        qint64 read;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, 200},
        {"within the bounds", json(300), 300},
        {"the lowest", json(1), 1},
        {"below the lowest", json(0), 1},
        {"negative", json(-40), 1},
        {"above the highest", json(900000), 5000},
        {"text, not a number", json("300"), 200},
        {"a boolean", json(true), 200},
    };
    for (const Case& each : cases) {
        // Each case stores its value under the key and reads it back. A value of the wrong type,
        // such as the text "300" or true, reads as the fallback 200 rather than being converted.
        defaults.update({{key, each.stored}});
        EXPECT_EQ(Settings::read(defaults, limit), each.read) << each.what;
    }

    // Writes are bounded too: 0 and -3 store 1, and 5001 stores 5000.
    const std::pair<qint64, qint64> writes[] = {{0, 1}, {250, 250}, {5001, 5000}, {-3, 1}};
    for (const auto& [written, stored] : writes) {
        Settings::write(defaults, limit, written);
        EXPECT_EQ(defaults.integerValue(key), stored) << written;
    }
}

TEST_F(SettingsRegistryStore, TextsWithAllowedValuesReadOtherTextAsTheFallback)
{
    struct Case {
        std::optional<json> stored;
        const char* read;
    };
    // Allowed values match exactly: a lower-case copy, an empty text or a number reads as the
    // fallback.
    const Case cases[] = {
        {std::nullopt, "Skip identical items"},
        {json("Keep separate copies"), "Keep separate copies"},
        {json("Skip identical items"), "Skip identical items"},
        {json("keep separate copies"), "Skip identical items"},
        {json(""), "Skip identical items"},
        {json(3), "Skip identical items"},
    };
    const QString key = Settings::key(Settings::cloudDuplicates);
    for (const Case& each : cases) {
        defaults.update({{key, each.stored}});
        EXPECT_EQ(Settings::read(defaults, Settings::cloudDuplicates), QLatin1String(each.read))
            << (each.stored ? each.stored->dump() : "nothing");
    }

    Settings::write(defaults, Settings::cloudDuplicates, QStringLiteral("Keep separate copies"));
    EXPECT_EQ(defaults.stringValue(key), QStringLiteral("Keep separate copies"));
    // Writing a text outside the allowed values stores the fallback instead.
    Settings::write(defaults, Settings::cloudDuplicates, QStringLiteral("Something else"));
    EXPECT_EQ(defaults.stringValue(key), QStringLiteral("Skip identical items"));

    // Without allowed values any text reads as stored.
    defaults.setString(Settings::key(Settings::sortOrder), QStringLiteral("Title"));
    EXPECT_EQ(Settings::read(defaults, Settings::sortOrder), QStringLiteral("Title"));
}

TEST_F(SettingsRegistryStore, BooleansKeepTheStoredFormatAndFallBackOnOtherTypes)
{
    EXPECT_TRUE(Settings::read(defaults, Settings::copySound));
    Settings::write(defaults, Settings::copySound, false);
    EXPECT_FALSE(Settings::read(defaults, Settings::copySound));

    // The file keeps the names and value formats existing settings files use.
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(json::parse(file.readAll().toStdString()), json({{"clipboard.copySound", false}}));

    defaults.setString(Settings::key(Settings::copySound), QStringLiteral("false"));
    EXPECT_TRUE(Settings::read(defaults, Settings::copySound)) << "a value of another type reads as absent";
    EXPECT_TRUE(Settings::read(defaults, Settings::autoSync)) << "nothing stored reads as the registry's fallback";
}

} // namespace
} // namespace kelmar
