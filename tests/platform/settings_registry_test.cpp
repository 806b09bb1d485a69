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
    const auto advance = [&](qsizetype to) {
        for (; i < to && i < size; ++i)
            if (source[i] == '\n')
                ++line;
    };
    while (i < size) {
        const char c = source[i];
        const char next = i + 1 < size ? source[i + 1] : '\0';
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
    static const QRegularExpression keyShape(QStringLiteral("^(clipboard|kelmar\\.updates|reel\\.signin)\\."));
    return keyShape.match(literal).hasMatch() && literal != QLatin1String("clipboard.fill");
}

TEST(SettingsRegistry, KeyScanFindsKeysInCodeButNotInCommentsOrIconNames)
{
    struct Case {
        const char* source;
        std::vector<int> keyLines;
    };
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
    EXPECT_GT(scanned, 100) << "the source tree was not found at " << root.toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(SettingsRegistry, DeclaresEachKeyOnce)
{
    QFile file(QStringLiteral(KELMAR_SOURCE_DIR "/platform/settings_registry.h"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<QString, int> declared;
    for (const SourceLiteral& literal : stringLiteralsOf(file.readAll()))
        if (looksLikeSettingsKey(literal.text))
            ++declared[literal.text];
    EXPECT_GT(declared.size(), 40u);
    for (const auto& [name, count] : declared)
        EXPECT_EQ(count, 1) << name.toStdString();
}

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
        defaults.update({{key, each.stored}});
        EXPECT_EQ(Settings::read(defaults, limit), each.read) << each.what;
    }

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
