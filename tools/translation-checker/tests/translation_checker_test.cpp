#include "source_scanner.h"
#include "translation_checker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace kelmar::translation;

namespace {

const QString fixtures = QStringLiteral(KELMAR_CHECKER_FIXTURES_DIR);

QString joined(const QStringList& problems) { return problems.join(QLatin1Char('\n')); }

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(SourceScanner, FindsMarkedLiteralsOnly)
{
    QFile file(fixtures + QStringLiteral("/source/sample_view.cpp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ScanResult scan = scanSource(file.readAll(), QStringLiteral("sample_view.cpp"));
    EXPECT_TRUE(scan.problems.isEmpty());
    ASSERT_EQ(scan.texts.size(), 4);
    EXPECT_EQ(scan.texts[0].text, QStringLiteral("Copied image"));
    EXPECT_EQ(scan.texts[0].kind, MarkedKind::text);
    EXPECT_EQ(scan.texts[0].line, 8);
    EXPECT_EQ(scan.texts[1].text, QStringLiteral("Clipboard History"));
    EXPECT_EQ(scan.texts[2].text, QStringLiteral("Saved %@ • %lld of %lld items"));
    EXPECT_EQ(scan.texts[2].kind, MarkedKind::message);
    EXPECT_EQ(scan.texts[3].text, QStringLiteral("Clipboard history cleared"));
}

TEST(SourceScanner, ReadsEscapesAndRejectsLiteralExpressions)
{
    const QByteArray source = R"(
        KELMAR_TEXT("Say \"hi\"\n\u00e9");
        auto raw = R"x(localizedText("inside a raw string"))x";
        localizedText("Half" + suffix);
    )";
    const ScanResult scan = scanSource(source, QStringLiteral("escapes.cpp"));
    ASSERT_EQ(scan.texts.size(), 1);
    EXPECT_EQ(scan.texts[0].text, QStringLiteral("Say \"hi\"\n\u00e9"));
    ASSERT_EQ(scan.problems.size(), 1);
    EXPECT_EQ(scan.problems[0].line, 4);
}

TEST(PlaceholderProblem, AcceptsKeptAndReorderedPlaceholders)
{
    struct Case {
        const char* key;
        const char* translation;
        bool ok;
    };
    const Case cases[] = {
        {"Saved %@ • %lld of %lld items", "%@ gespeichert • %lld von %lld", true},
        {"Saved %@ • %lld of %lld items", "%1$@ gespeichert • %2$lld von %3$lld", true},
        {"Saved %@ • %lld of %lld items", "%3$lld件中%2$lld件 • %1$@を保存", true},
        {"No placeholders", "Keine Platzhalter", true},
        {"100% sure", "100 % sicher", true},
        {"Saved %@ • %lld of %lld items", "%1$@ gespeichert • %2$lld Einträge", false},
        {"Saved %@ • %lld of %lld items", "%@ • %d von %lld", false},
        {"Removed %lld items", "%lld Einträge entfernt (%@)", false},
        {"%@ and %@", "%1$@ und %@", false},
        {"%@ and %@", "%1$@ und %1$@", false},
    };
    for (const Case& c : cases) {
        const auto problem = placeholderProblem(QString::fromUtf8(c.key), QString::fromUtf8(c.translation));
        EXPECT_EQ(!problem.has_value(), c.ok) << c.key << " -> " << c.translation;
    }
    EXPECT_EQ(placeholderProblem(QStringLiteral("Saved %@ • %lld of %lld items"),
                                 QStringLiteral("%1$@ gespeichert • %2$lld Einträge")),
              QStringLiteral("missing placeholder %3$lld"));
}

TEST(TranslationChecker, PassesOnCompleteTables)
{
    const CheckReport report = checkTranslations(fixtures + QStringLiteral("/complete"), {fixtures + QStringLiteral("/source")});
    EXPECT_TRUE(report.problems.isEmpty()) << joined(report.problems).toStdString();
    EXPECT_EQ(report.tables, 1);
    EXPECT_EQ(report.usedKeys, 4);
}

TEST(TranslationChecker, FailsOnATableWithAMissingPlaceholder)
{
    const CheckReport report =
        checkTranslations(fixtures + QStringLiteral("/missing-placeholder"), {fixtures + QStringLiteral("/source")});
    ASSERT_EQ(report.problems.size(), 1) << joined(report.problems).toStdString();
    EXPECT_TRUE(report.problems[0].contains(QStringLiteral("Localizable.strings:4")));
    EXPECT_TRUE(report.problems[0].contains(QStringLiteral("missing placeholder %3$lld")));
}

TEST(TranslationChecker, ReportsMissingKeysEmptyValuesAndUnlistedMessages)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    writeFile(sources.filePath(QStringLiteral("view.cpp")),
              "localizedText(\"Copied image\"); KELMAR_MESSAGE(\"Item unpinned\"); KELMAR_TEXT(\"Pinned\");");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": ["Restored %lld items"]})");
    writeFile(resources.filePath(QStringLiteral("lproj/fr.lproj/Localizable.strings")),
              "\"Copied image\" = \"Image copiée\";\n\"Pinned\" = \" \";\n\"Item unpinned\" = \"Élément désépinglé\";\n"
              "\"Restored %lld items\" = \"%lld éléments restaurés\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/de.lproj/Localizable.strings")),
              "\"Copied image\" = \"Bild kopiert\";\n\"Copied image\" = \"Bild kopiert\";\n");

    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(QStringLiteral("\"Item unpinned\" is not listed in the audit file"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("fr.lproj/Localizable.strings:2: the key \"Pinned\" has an empty"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("de.lproj/Localizable.strings:2: the key \"Copied image\" is listed twice")));
    EXPECT_TRUE(all.contains(QStringLiteral("\"Pinned\" (used in %1:1) has no translation in: de.")
                                 .arg(sources.filePath(QStringLiteral("view.cpp")))))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("\"Restored %lld items\" (used in %1) has no translation in: de.")
                                 .arg(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")))));
    EXPECT_TRUE(all.contains(QStringLiteral("\"Item unpinned\" (used in %1:1) has no translation in: de.")
                                 .arg(sources.filePath(QStringLiteral("view.cpp")))));
    EXPECT_EQ(report.problems.size(), 6) << all.toStdString();
}

TEST(TranslationChecker, ReportsUnreadableTablesAndAuditFile)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": "not an array"})");
    writeFile(resources.filePath(QStringLiteral("lproj/it.lproj/Localizable.strings")), "\"Text\" = \"Testo\"\n");
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(QStringLiteral("is not an object with an array of strings"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("expected a semicolon after the value"))) << all.toStdString();
}
