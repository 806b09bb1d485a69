/*
 * Tests the source scanner, the placeholder and plural rules, and the whole translation check.
 * Most tests write a temporary resources folder and a temporary sources folder, then run
 * checkTranslations and match fragments of its problem lines. The resources folder holds an audit
 * JSON, lproj/<code>.lproj/Localizable.strings tables and sometimes a Glossary.md. Table problems
 * have the form "<table>:<line>: …". Others read fixture folders under KELMAR_CHECKER_FIXTURES_DIR
 * or real tables under KELMAR_CHECKER_TABLES_DIR. Most tests also assert the exact problem count,
 * so an extra report fails as surely as a missing one.
 */
#include "source_scanner.h"
#include "translation_checker.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>

// googletest picks up this overload, so a failing QString comparison prints the text as quoted
// UTF-8.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace kelmar::translation;
using namespace Qt::StringLiterals;

namespace {

// The build must define this macro as a string literal naming the folder that holds the source,
// complete, missing-placeholder and old-entries fixtures.
const QString fixtures = QStringLiteral(KELMAR_CHECKER_FIXTURES_DIR);

// Gives every problem its own line for failure messages.
QString joined(const QStringList& problems) { return problems.join(QLatin1Char('\n')); }

// Creates the parent folders first, so a table under lproj/<code>.lproj needs no separate mkpath.
// ASSERT_TRUE inside a void helper ends only the helper: a failed open records a failure and the
// test goes on without the file.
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
    // Accepted: positional forms in any order, as long as they keep the key's values, and "100%
    // sure", which holds no placeholder to keep. Refused: a dropped third value, %d in place of
    // %lld, an added %@, a positional %1$@ beside a plain %@, and %1$@ written twice where the key
    // has two values.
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
    // A missing value is named in positional form, with its place counted from 1 and its type: the
    // key's third value is %3$lld.
    EXPECT_EQ(placeholderProblem(QStringLiteral("Saved %@ • %lld of %lld items"),
                                 QStringLiteral("%1$@ gespeichert • %2$lld Einträge")),
              QStringLiteral("missing placeholder %3$lld"));
}

TEST(TranslationChecker, PassesOnCompleteTables)
{
    // The complete fixture passes with two tables, German and an English one with plural forms,
    // and four used keys, matching the four marked texts of the source fixture.
    const CheckReport report = checkTranslations(fixtures + QStringLiteral("/complete"), {fixtures + QStringLiteral("/source")});
    EXPECT_TRUE(report.problems.isEmpty()) << joined(report.problems).toStdString();
    EXPECT_EQ(report.tables, 2); // German and the English plural forms
    EXPECT_EQ(report.usedKeys, 4);
}

TEST(TranslationChecker, FailsOnATableWithAMissingPlaceholder)
{
    // The single problem names the table's fourth line, whose translation drops the third value.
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
              "\"Restored %lld items\" = \"%lld {1|one:élément restauré|many:d’éléments restaurés|other:éléments restaurés}\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")),
              "\"Restored %lld items\" = \"Restored %lld {1|one:item|other:items}\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/de.lproj/Localizable.strings")),
              "\"Copied image\" = \"Bild kopiert\";\n\"Copied image\" = \"Bild kopiert\";\n");

    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(QStringLiteral("\"Item unpinned\" is not listed in the audit file"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("fr.lproj/Localizable.strings:2: the key \"Pinned\" has an empty"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("de.lproj/Localizable.strings:2: the key \"Copied image\" is listed twice")));
    // Keys found in a source are reported with file:line. A key known only from the audit file is
    // reported with the audit file's path and no line.
    EXPECT_TRUE(all.contains(QStringLiteral("\"Pinned\" (used in %1:1) has no translation in: de.")
                                 .arg(sources.filePath(QStringLiteral("view.cpp")))))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("\"Restored %lld items\" (used in %1) has no translation in: de.")
                                 .arg(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")))));
    EXPECT_TRUE(all.contains(QStringLiteral("\"Item unpinned\" (used in %1:1) has no translation in: de.")
                                 .arg(sources.filePath(QStringLiteral("view.cpp")))));
    // No source composes "Restored %lld items": its audit entry is stale.
    EXPECT_TRUE(all.contains(QStringLiteral("The audit file lists \"Restored %lld items\", which no source uses")));
    EXPECT_EQ(report.problems.size(), 7) << all.toStdString();
}

TEST(TranslationChecker, ReportsUnreadableTablesAndAuditFile)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    // The audit file's keys must be an array of strings, and each table entry must end with a
    // semicolon. Both problems are matched by fragment only, without a count.
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": "not an array"})");
    writeFile(resources.filePath(QStringLiteral("lproj/it.lproj/Localizable.strings")), "\"Text\" = \"Testo\"\n");
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(QStringLiteral("is not an object with an array of strings"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("expected a semicolon after the value"))) << all.toStdString();
}

TEST(SourceScanner, ListsShownWordsThatBypassTheTables)
{
    const QByteArray source = R"(
        label->setText(QStringLiteral("On this computer"));
        button->setToolTip(u"Delete "_s + name);
        auto* title = new QLabel(QStringLiteral("Private"), this);
        QString describe() { return QStringLiteral("The archive could not be read: %1.").arg(path); }
        QString kind() { switch (k) { case A: return QStringLiteral("Native Light"); } }
        setObjectName(QStringLiteral("clipboard-account-footer"));
        setAccessibleName(QStringLiteral("clipboard-account-footer"));
        icon->setIcon(QStringLiteral("lock.shield"));
        row->addWidget(stat(KELMAR_AS_IS("AES-GCM"), ClipboardL10n::string("Encrypted history")));
        qCWarning(lcDrive) << "The sign-in listener could not start" << error;
        QString file() { return name + QStringLiteral(".json"); }
        QString sample() { return KELMAR_AS_IS("Kelmar Clipboard Snapshot ") + stamp; }
        QString marked() { return KELMAR_MESSAGE("A history file could not be decrypted."); }
        const QString key = QStringLiteral("clipboard.language");
        static_assert(sizeof(int) == 4, "An int has four bytes here");
        picker->addItem(ClipboardL10n::string("Custom"), QStringLiteral("Custom"));
        picker->addItem(QStringLiteral("Double-click"), QStringLiteral("Double-click"));
        bool single() { return value == QLatin1String("Single-click"); }
        QString body() { return key + QStringLiteral("Body"); }
    )";
    const ScanResult scan = scanSource(source, QStringLiteral("bypass.cpp"));
    QStringList shown;
    for (const ShownLiteral& literal : scan.unmarked)
        shown << QStringLiteral("%1:%2").arg(literal.line).arg(literal.text);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("2:On this computer"), QStringLiteral("3:Delete "),
                                  QStringLiteral("4:Private"), QStringLiteral("5:The archive could not be read: %1."),
                                  QStringLiteral("6:Native Light"), QStringLiteral("18:Double-click")}));
    EXPECT_TRUE(scan.problems.isEmpty());
    ASSERT_EQ(scan.texts.size(), 3);
    EXPECT_EQ(scan.texts[1].text, QStringLiteral("A history file could not be decrypted."));
}

TEST(TranslationChecker, FailsOnShownTextsOutsideTheTables)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    // A returned literal in a source with no marker at all. The empty English table and the empty
    // audit list add nothing, so the only problem is the shown text with its file and line.
    writeFile(sources.filePath(QStringLiteral("footer.cpp")), "QString title() { return QStringLiteral(\"On this computer\"); }\n");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), "");
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    ASSERT_EQ(report.problems.size(), 1) << joined(report.problems).toStdString();
    EXPECT_TRUE(report.problems[0].contains(QStringLiteral("footer.cpp:1: the text \"On this computer\" is shown to the user")));
}

TEST(TranslationChecker, CountedTextsNeedTheFormsOfEachLanguage)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    writeFile(sources.filePath(QStringLiteral("view.cpp")),
              "ClipboardL10n::format(\"%lld items\", n); ClipboardL10n::format(\"Step %lld of %lld\", a, b);");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
    // Each table gives "%lld items" the translation passed in, and gives "Step %lld of %lld" the
    // same plain translation.
    const auto table = [&](const char* code, const QByteArray& items) {
        writeFile(resources.filePath(QStringLiteral("lproj/%1.lproj/Localizable.strings").arg(QLatin1String(code))),
                  "\"%lld items\" = \"" + items + "\";\n\"Step %lld of %lld\" = \"%lld / %lld\";\n");
    };
    table("de", "%lld Einträge");                                        // no plural choice
    table("pl", "%lld {1|one:element|other:elementy}");                  // lacks few and many
    table("ja", "%lld {1|one:件|other:件}");                             // Japanese counts take no "one"
    table("ru", "{1|one:элемент|few:%1$lld элемента|many:%1$lld элементов|other:%1$lld элемента}"); // fine
    table("fr", "%lld {1|one:élément|many:d’éléments|other:éléments %lld}"); // a form with an extra value
    table("uk", "%lld {1|one:елемент|few:елементи|many:елементів|other:елемента");  // not closed
    // Expected problems: de has no plural choice; pl lacks few and many; ja writes one, which no
    // Japanese count takes; fr adds a %lld that its key lacks; uk leaves the choice unclosed. ru
    // is right, with positional values inside each form. The missing en table is the sixth
    // problem. "Step %lld of %lld" is reported nowhere, so these values need no plural forms.
    const CheckReport withoutEnglish = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(withoutEnglish.problems);
    EXPECT_TRUE(all.contains(QStringLiteral("has no English table en.lproj"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("de.lproj/Localizable.strings:1: the translation of \"%lld items\" counts "
                                            "value 1 but has no plural choice for it (this language needs the forms one, other)")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("pl.lproj/Localizable.strings:1: the translation of \"%lld items\" lacks the "
                                            "plural forms few, many of value 1")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("ja.lproj/Localizable.strings:1: the translation of \"%lld items\" has the "
                                            "plural form one, which no count takes in this language")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("fr.lproj/Localizable.strings:1: the translation of \"%lld items\" does not "
                                            "keep the placeholders of its key")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("uk.lproj/Localizable.strings:1: the translation of \"%lld items\" has a "
                                            "malformed plural choice: a plural choice is not closed")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("ru.lproj"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Step %lld of %lld"))) << all.toStdString();
    EXPECT_EQ(withoutEnglish.problems.size(), 6) << all.toStdString();

    // countedValues gives zero-based places, while plural choices and reports count from 1. In
    // "Saved %@ • %lld of %lld items" the value before items is place 2, which the English table
    // of ReportsWritingRulesEachTableBreaks writes as choice {3|…}. The percentage, and the values
    // after "Characters:" and "Words:", count nothing.
    EXPECT_EQ(countedValues(QStringLiteral("Saved %@ • %lld of %lld items")), QList<int>{2});
    EXPECT_EQ(countedValues(QStringLiteral("Restored %lld items · %lld identical items skipped")), (QList<int>{0, 1}));
    EXPECT_TRUE(countedValues(QStringLiteral("Downloading and verifying update: %lld%.")).isEmpty());
    EXPECT_TRUE(countedValues(QStringLiteral("Characters: %lld · Words: %lld")).isEmpty());
}

// A key no source uses is stale: in a table it is reported where it stands, in the
// audit file by its text. Keys the code uses only through a marker inside an expression
// (a choice between two marked texts) are not stale.
TEST(TranslationChecker, FailsOnKeysNoSourceUses)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    // "Pause" and "Resume" sit in a choice inside ClipboardL10n::string, whose argument is no
    // literal. The scanner passes over that marker and finds the two nested ones, so neither key
    // is stale.
    writeFile(sources.filePath(QStringLiteral("view.cpp")),
              "label->setText(ClipboardL10n::string(on ? KELMAR_TEXT(\"Pause\") : KELMAR_TEXT(\"Resume\")));\n"
              "status = KELMAR_MESSAGE(\"Sync finished\");\n");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")),
              R"({"keys": ["Sync finished", "Token request failed"]})");
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), "");
    writeFile(resources.filePath(QStringLiteral("lproj/de.lproj/Localizable.strings")),
              "\"Pause\" = \"Pausieren\";\n\"Resume\" = \"Fortsetzen\";\n\"Sync finished\" = \"Synchronisierung beendet\";\n"
              "\"Token request failed\" = \"Token-Anfrage fehlgeschlagen\";\n"
              "\"Could not restore cloud sync.\" = \"Die Synchronisierung konnte nicht wiederhergestellt werden.\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/ru.lproj/Localizable.strings")),
              "\"Pause\" = \"Пауза\";\n\"Resume\" = \"Продолжить\";\n\"Sync finished\" = \"Синхронизация завершена\";\n"
              "\"Token request failed\" = \"Ошибка запроса токена\";\n");

    // Two problems: the audit entry "Token request failed", which no source marks, and de's fifth
    // entry, whose key is in no source and no audit entry. The de and ru entries for "Token
    // request failed" are not stale while the audit file lists it.
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(QStringLiteral("The audit file lists \"Token request failed\", which no source uses")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("de.lproj/Localizable.strings:5: the key \"Could not restore cloud sync.\" is "
                                            "used by no source")))
        << all.toStdString();
    EXPECT_EQ(report.problems.size(), 2) << all.toStdString();

    // Without the audit entry, the tables' entries for it are stale too.
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": ["Sync finished"]})");
    const QString without = joined(checkTranslations(resources.path(), {sources.path()}).problems);
    EXPECT_TRUE(without.contains(QStringLiteral("de.lproj/Localizable.strings:4: the key \"Token request failed\" is used")))
        << without.toStdString();
    EXPECT_TRUE(without.contains(QStringLiteral("ru.lproj/Localizable.strings:4: the key \"Token request failed\" is used")))
        << without.toStdString();
}

// The command "Pin" and the state "Pinned" (and the section title "PINNED") must read
// differently; case, spaces and punctuation do not make two words different.
TEST(TranslationChecker, FailsWhenPinAndPinnedReadAlike)
{
    struct Case {
        const char* code;
        const char* pin;
        const char* pinned;
        const char* section;
        int problems;
    };
    // The state key carries the context "item badge". de gives three different texts. zh-Hans
    // writes the state and the section alike, yet that is no problem, so only the command is
    // compared with the other two. ja writes the command and the state alike. sv differs only by
    // case and a period. th writes the command and the section alike. ko matches the state
    // outright and the section up to a space, which makes two problems.
    const Case cases[] = {
        {"de", "Anheften", "Angeheftet", "ANGEHEFTET", 0},
        {"zh-Hans", "置顶", "已置顶", "已置顶", 0},
        {"ja", "ピン留め", "ピン留め", "ピン留め済み", 1},
        {"sv", "Fäst", "fäst.", "FÄSTA", 1},
        {"th", "ปักหมุด", "ปักหมุดแล้ว", "ปักหมุด", 1},
        {"ko", "고정", "고정", "고 정", 2},
    };
    for (const Case& c : cases) {
        QTemporaryDir resources;
        QTemporaryDir sources;
        writeFile(sources.filePath(QStringLiteral("row.cpp")),
                  "KELMAR_TEXT(\"Pin\"); KELMAR_TEXT(\"Pinned|item badge\"); KELMAR_TEXT(\"PINNED\");\n");
        writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
        writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), "");
        writeFile(resources.filePath(QStringLiteral("lproj/%1.lproj/Localizable.strings").arg(QLatin1String(c.code))),
                  QByteArray("\"Pin\" = \"") + c.pin + "\";\n\"Pinned|item badge\" = \"" + c.pinned + "\";\n\"PINNED\" = \""
                      + c.section + "\";\n");
        const CheckReport report = checkTranslations(resources.path(), {sources.path()});
        EXPECT_EQ(report.problems.size(), c.problems) << c.code << ": " << joined(report.problems).toStdString();
        // Every problem names the command first and then the state or section it reads like.
        for (const QString& problem : report.problems)
            EXPECT_TRUE(problem.contains(QStringLiteral("the command \"Pin\" and the state"))) << problem.toStdString();
    }
}

// Labels of different commands must not read alike in any table: compared whole (Quit and
// Sign Out), or by their command word (Restore Saved and Reset Appearance), where a helper
// verb that ends many of the table's labels is passed over.
TEST(TranslationChecker, FailsWhenLabelsOfDifferentCommandsReadAlike)
{
    struct Case {
        const char* name;
        const char* code;
        QList<std::pair<const char*, const char*>> entries;
        int helperLabels; // "<word> <helper>" fillers that make <helper> a helper verb
        const char* helper;
        QStringList expected; // parts of the problems, one each
    };
    // Quit/Sign Out and Sign In/Signing In… are compared whole: a shared first word ("Esci")
    // passes, and an equal reading, case and ellipsis aside, does not. Restore Saved/Reset
    // Appearance, Save Dated Backup/Keep separate copies and Restore/Reset Appearance are compared
    // by word: a shared first or last word is reported, and a one-word label shares its only word.
    // Restore Default and Reset to Default give one problem only, the whole-reading one.
    const Case cases[] = {
        {"one word for Quit and Sign Out", "ru", {{"Quit", "Выйти"}, {"Sign Out", "Выйти"}}, 0, "",
         {u"the command \"Quit\" and the command \"Sign Out\" both read \"Выйти\""_s}},
        {"a longer label of the same verb reads differently", "it", {{"Quit", "Esci"}, {"Sign Out", "Esci dall’account"}},
         0, "", {}},
        {"case and punctuation make no difference", "nl", {{"Sign In", "Aanmelden"}, {"Signing In…", "aanmelden…"}}, 0, "",
         {u"the command \"Sign In\" and the state \"Signing In…\" both read"_s}},
        {"two commands begin with one verb", "sv",
         {{"Restore Saved", "Återställ sparat"}, {"Reset Appearance", "Återställ utseende"}}, 0, "",
         {u"share the word \"återställ\" (\"Återställ sparat\", \"Återställ utseende\")"_s}},
        {"two commands end with one verb", "nl",
         {{"Save Dated Backup", "Gedateerde back-up bewaren"}, {"Keep separate copies", "Aparte kopieën bewaren"}}, 0, "",
         {u"the command \"Save Dated Backup\" and the command \"Keep separate copies\" share the word \"bewaren\""_s}},
        {"a one-word command inside another", "nl", {{"Restore", "Herstellen"}, {"Reset Appearance", "Weergave herstellen"}},
         0, "", {u"share the word \"herstellen\""_s}},
        {"Restore Default and Reset to Default in one verb", "fr",
         {{"Restore Default", "Rétablir par défaut"}, {"Reset to Default", "Rétablir par défaut"}}, 0, "",
         {u"the command \"Restore Default\" and the command \"Reset to Default\" both read \"Rétablir par défaut\""_s}},
        {"Reset to Default with its own verb", "fr",
         {{"Restore Default", "Rétablir par défaut"}, {"Reset to Default", "Réinitialiser"}}, 0, "", {}},
        {"different verbs", "de",
         {{"Restore Saved", "Gespeichertes wiederherstellen"}, {"Reset Appearance", "Darstellung zurücksetzen"},
          {"Restore", "Wiederherstellen"}},
         0, "", {}},
        {"a shared helper verb is no shared command", "ur",
         {{"Restore Saved", "محفوظ شدہ بحال کریں"}, {"Reset Appearance", "ظاہری شکل ری سیٹ کریں"}}, 20, "کریں", {}},
        {"the word before the helper verb is the command", "hi",
         {{"Restore Saved", "सहेजा हुआ रीसेट करें"}, {"Reset Appearance", "रूप रीसेट करें"}}, 20, "करें",
         {u"share the word \"रीसेट\""_s}},
        {"too few labels make no helper verb", "hi",
         {{"Restore Saved", "सहेजा हुआ वापस लाएँ करें"}, {"Reset Appearance", "रूप रीसेट करें"}}, 5, "करें",
         {u"share the word \"करें\""_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir resources;
        QTemporaryDir sources;
        QByteArray source;
        QByteArray table;
        for (const auto& [key, value] : c.entries) {
            source += QByteArray("KELMAR_TEXT(\"") + key + "\");\n";
            table += QByteArray("\"") + key + "\" = \"" + value + "\";\n";
        }
        // Each filler "Filler i" translates to a numbered word followed by the helper. With 20
        // fillers the helper ends most short labels and is passed over. The Urdu pair then differs
        // in the word before it, while the Hindi pair shares it. With only 5 fillers the helper
        // stays the last word, and both labels share it.
        for (int i = 0; i < c.helperLabels; ++i) {
            source += QByteArray("KELMAR_TEXT(\"Filler ") + QByteArray::number(i) + "\");\n";
            table += QByteArray("\"Filler ") + QByteArray::number(i) + "\" = \"शब्द" + QByteArray::number(i) + " " + c.helper
                     + "\";\n";
        }
        writeFile(sources.filePath(QStringLiteral("labels.cpp")), source);
        writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
        writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), "");
        writeFile(resources.filePath(QStringLiteral("lproj/%1.lproj/Localizable.strings").arg(QLatin1String(c.code))), table);
        const CheckReport report = checkTranslations(resources.path(), {sources.path()});
        // The count is asserted first, then fragments by index, so the problems must come in the
        // order each case lists them.
        ASSERT_EQ(report.problems.size(), c.expected.size()) << joined(report.problems).toStdString();
        for (qsizetype i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(report.problems[i].contains(c.expected[i])) << report.problems[i].toStdString();
    }
}

// A key may carry a translator's context after "|": the English before it is what the
// placeholders and plural forms are checked against; a runtime message carries none.
TEST(TranslationChecker, ChecksKeysWithATranslatorsContext)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    // Keys split at "|". "Pinned|filter chip" is a text with a valid context. A message may carry
    // no context. "|chip" lacks the English text, and "Pinned|a|b" has a second bar.
    writeFile(sources.filePath(QStringLiteral("chips.cpp")),
              "KELMAR_TEXT(\"Pinned|filter chip\"); KELMAR_TEXT(\"%lld items|footer\"); KELMAR_TEXT(\"%@ and %@|list\");\n"
              "KELMAR_MESSAGE(\"Sync finished|status\"); KELMAR_TEXT(\"|chip\"); KELMAR_TEXT(\"Pinned|a|b\");\n");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")),
              "\"%lld items|footer\" = \"%lld {1|one:item|other:items}\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/it.lproj/Localizable.strings")),
              "\"Pinned|filter chip\" = \"Fissati\";\n\"%lld items|footer\" = \"%lld {1|one:elemento|other:elementi}\";\n"
              "\"%@ and %@|list\" = \"%1$@ e %1$@\";\n");
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(QStringLiteral("the key \"Sync finished|status\" is a runtime message, which cannot carry a "
                                            "translator's context")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("the key \"|chip\" needs an English text, one \"|\" and a translator's context")));
    EXPECT_TRUE(all.contains(QStringLiteral("the key \"Pinned|a|b\" needs an English text")));
    // The it plural choice is judged against the English "%lld items" and lacks many. For the list
    // key, the English "%@ and %@" has two values, so "%1$@ e %1$@" misses %2$@ and has one %1$@
    // too many.
    EXPECT_TRUE(all.contains(QStringLiteral("it.lproj/Localizable.strings:2: the translation of \"%lld items|footer\" lacks the "
                                            "plural forms many of value 1")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("it.lproj/Localizable.strings:3: the translation of \"%@ and %@|list\" does not keep "
                                            "the placeholders of its key: missing placeholder %2$@; unexpected placeholder %1$@")))
        << all.toStdString();
    // Five problems: the three malformed keys once each, and the two it translations. Nothing else
    // about these keys is reported, such as an absent translation or audit entry.
    EXPECT_EQ(report.problems.size(), 5) << all.toStdString();
}

// In a right-to-left table a path written into a text is isolated like an inserted value;
// addresses, dates and left-to-right tables are left alone.
TEST(TranslationChecker, FailsOnPathsNotIsolatedInRightToLeftTables)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    writeFile(sources.filePath(QStringLiteral("texts.cpp")),
              "KELMAR_TEXT(\"No machine identity (/etc/machine-id).\"); KELMAR_TEXT(\"Move it to ~/Applications.\");\n"
              "KELMAR_TEXT(\"Kept in $XDG_DATA_HOME/com.kelmar.clipboard and ~/.config.\");\n"
              "KELMAR_TEXT(\"See https://example.com/help on 10/19.\");\n");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), "");
    writeFile(resources.filePath(QStringLiteral("lproj/ar.lproj/Localizable.strings")),
              "\"No machine identity (/etc/machine-id).\" = \"لا هوية للجهاز (/etc/machine-id).\";\n"
              "\"Move it to ~/Applications.\" = \"انقله إلى \u2068~/Applications\u2069.\";\n"
              "\"Kept in $XDG_DATA_HOME/com.kelmar.clipboard and ~/.config.\" = "
              "\"محفوظ في \u2068$XDG_DATA_HOME/com.kelmar.clipboard\u2069 و ~/.config.\";\n"
              "\"See https://example.com/help on 10/19.\" = \"راجع https://example.com/help في 10/19.\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/de.lproj/Localizable.strings")),
              "\"No machine identity (/etc/machine-id).\" = \"Keine Geräte-ID (/etc/machine-id).\";\n"
              "\"Move it to ~/Applications.\" = \"Verschiebe sie nach ~/Applications.\";\n"
              "\"Kept in $XDG_DATA_HOME/com.kelmar.clipboard and ~/.config.\" = "
              "\"In $XDG_DATA_HOME/com.kelmar.clipboard und ~/.config.\";\n"
              "\"See https://example.com/help on 10/19.\" = \"Siehe https://example.com/help am 19.10.\";\n");
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(QStringLiteral("ar.lproj/Localizable.strings:1: the translation of \"No machine identity "
                                            "(/etc/machine-id).\" writes the path \"/etc/machine-id\" without isolating it")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("ar.lproj/Localizable.strings:3: the translation of \"Kept in "
                                            "$XDG_DATA_HOME/com.kelmar.clipboard and ~/.config.\" writes the path "
                                            "\"~/.config\" without isolating it")))
        << all.toStdString();
    EXPECT_EQ(report.problems.size(), 2) << all.toStdString();
}

// Rules of writing a program can see: one row per rule and table, each with a translation
// that breaks it and one that keeps it; only the broken ones are reported.
TEST(TranslationChecker, ReportsWritingRulesEachTableBreaks)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    writeFile(sources.filePath(QStringLiteral("texts.cpp")),
              "KELMAR_TEXT(\"Saved %@ • %lld of %lld items\"); KELMAR_TEXT(\"Characters: %lld · Words: %lld\");\n"
              "KELMAR_TEXT(\"%lld older items left out\"); KELMAR_TEXT(\"Step %lld\");\n");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
    // The English table gives both counted keys their plural choices, so English adds no problem
    // to the count.
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")),
              "\"Saved %@ • %lld of %lld items\" = \"Saved %@ • %lld of %lld {3|one:item|other:items}\";\n"
              "\"%lld older items left out\" = \"%lld older {1|one:item|other:items} left out\";\n");
    struct Row {
        const char* code;
        QByteArray table;
        QStringList reported; // the keys reported, in line order
    };
    // Each row lists the keys whose translation in that table is expected to be reported. ja
    // expects none.
    const QList<Row> rows = {
        {"zh-Hans",
         "\"Saved %@ • %lld of %lld items\" = \"已保存%1$@ • 第 %2$lld 个（共 %3$lld 个）\";\n"
         "\"Characters: %lld · Words: %lld\" = \"字符数：%lld · 词数：%lld\";\n"
         "\"%lld older items left out\" = \"已略去 %lld 个较旧的项目\";\n\"Step %lld\" = \"第 %lld 步\";\n",
         {u"Saved %@ • %lld of %lld items"_s}},
        {"ja",
         "\"Saved %@ • %lld of %lld items\" = \"%1$@を保存しました • %3$lld 件中 %2$lld 件\";\n"
         "\"Characters: %lld · Words: %lld\" = \"文字数：%lld · 単語数：%lld\";\n"
         "\"%lld older items left out\" = \"古い項目 %lld 件を除外\";\n\"Step %lld\" = \"ステップ %lld\";\n",
         {}},
        {"ko",
         "\"Saved %@ • %lld of %lld items\" = \"%1$@ 저장됨 • %3$lld개 중 %2$lld번째\";\n"
         "\"Characters: %lld · Words: %lld\" = \"문자 %lld개 · 단어 %lld개\";\n"
         "\"%lld older items left out\" = \"오래된 항목 %lld개 제외\";\n\"Step %lld\" = \"%lld단계\";\n",
         {u"Saved %@ • %lld of %lld items"_s}},
        {"ar",
         "\"Saved %@ • %lld of %lld items\" = \"تم حفظ %1$@ • %2$lld من {3|zero:%3$lld عنصر|one:عنصر واحد|two:عنصرين|"
         "few:%3$lld عناصر|many:%3$lld عنصرًا|other:%3$lld عنصر}\";\n"
         "\"Characters: %lld · Words: %lld\" = \"الأحرف: %lld · الكلمات: %lld\";\n"
         "\"%lld older items left out\" = \"تم استبعاد {1|zero:%1$lld عنصر أقدم|one:عنصر أقدم واحد|two:عنصرين أقدم|"
         "few:%1$lld عناصر أقدم|many:%1$lld عنصرًا أقدم|other:%1$lld عنصر أقدم} · الآن\";\n"
         "\"Step %lld\" = \"الخطوة %lld\";\n",
         {u"Characters: %lld · Words: %lld"_s}},
        {"es",
         "\"Saved %@ • %lld of %lld items\" = \"%@ guardado • %lld de %lld {3|one:elemento|many:de elementos|other:elementos}\";\n"
         "\"Characters: %lld · Words: %lld\" = \"Caracteres: %lld · Palabras: %lld\";\n"
         "\"%lld older items left out\" = \"se han omitido %lld {1|one:elemento más antiguo|many:elementos más antiguos|"
         "other:elementos más antiguos}\";\n\"Step %lld\" = \"Paso %lld\";\n",
         {u"%lld older items left out"_s}},
    };
    for (const Row& row : rows)
        writeFile(resources.filePath(u"lproj/%1.lproj/Localizable.strings"_s.arg(QLatin1String(row.code))), row.table);
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    qsizetype expected = 0;
    // Every table and key pair is checked both ways: reported when listed and silent otherwise.
    // The total must equal the listed keys, so a second problem for one entry also fails.
    for (const Row& row : rows) {
        for (const QString& key : {u"Saved %@ • %lld of %lld items"_s, u"Characters: %lld · Words: %lld"_s,
                                   u"%lld older items left out"_s, u"Step %lld"_s}) {
            // Problems are matched by the table's folder and the quoted key, not by line.
            const QString about = u"/%1.lproj/Localizable.strings:"_s.arg(QLatin1String(row.code));
            const QString translationOf = u"the translation of \"%1\""_s.arg(key);
            const bool reported = std::any_of(report.problems.cbegin(), report.problems.cend(), [&](const QString& problem) {
                return problem.contains(about) && problem.contains(translationOf);
            });
            EXPECT_EQ(reported, row.reported.contains(key)) << row.code << ": " << key.toStdString() << "\n"
                                                            << all.toStdString();
        }
        expected += row.reported.size();
    }
    EXPECT_EQ(report.problems.size(), expected) << all.toStdString();
}

// A glossary's "Never in this table" patterns are checked against every translation of
// its table; a pattern that is no regular expression makes the glossary unusable.
TEST(TranslationChecker, ReportsWhatTheGlossaryRefuses)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    writeFile(sources.filePath(QStringLiteral("texts.cpp")),
              "KELMAR_TEXT(\"Drive connected\"); KELMAR_TEXT(\"Delete it from Google Drive.\");\n");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), "");
    writeFile(resources.filePath(QStringLiteral("lproj/ar.lproj/Localizable.strings")),
              "\"Drive connected\" = \"Drive متصل\";\n\"Delete it from Google Drive.\" = \"احذفه من Google Drive.\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/ar.lproj/Glossary.md")),
              "# Glossary\n\n## Writing\n\n- `Drive` is not a refusal outside the section.\n\n"
              "## Never in this table\n\n- `(?<!Google )Drive` — never the bare « Drive ».\n\n## Known problems\n");
    writeFile(resources.filePath(QStringLiteral("lproj/de.lproj/Localizable.strings")),
              "\"Drive connected\" = \"Drive verbunden\";\n\"Delete it from Google Drive.\" = \"Lösche sie aus Google Drive.\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/de.lproj/Glossary.md")),
              "## Never in this table\n\n- `Drive(` — a broken pattern.\n");
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(u"ar.lproj/Localizable.strings:1: the translation of \"Drive connected\" writes \"Drive\", "
                             "which the glossary refuses (Glossary.md:9): never the bare « Drive »."_s))
        << all.toStdString();
    EXPECT_TRUE(all.contains(u"de.lproj/Glossary.md cannot be used: line 3: the pattern `Drive(` is not a valid "
                             "regular expression"_s))
        << all.toStdString();
    EXPECT_EQ(report.problems.size(), 2) << all.toStdString();
}

// A glossary's "Always in this table" rules ask for one word per concept: each paragraph
// whose English names the concept is translated with the glossary's word. The legal
// documents are compared section by section, so a word used in another section does not
// stand in for it.
TEST(TranslationChecker, ReportsTextsThatNameAConceptWithoutTheGlossarysWord)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    writeFile(sources.filePath(QStringLiteral("texts.cpp")),
              "KELMAR_TEXT(\"Tray popup action\"); KELMAR_TEXT(\"Apply to Tray popup\");\n"
              "KELMAR_TEXT(\"Change it from the system tray panel.\"); KELMAR_TEXT(\"Quit\");\n"
              "KELMAR_TEXT(\"Terms\\n\\n1. Scope\\nThe app keeps copies.\\n\\n2. Privacy\\nApps do not always mark private copies.\");\n");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), "");
    const QByteArray terms = "\"Terms\\n\\n1. Scope\\nThe app keeps copies.\\n\\n2. Privacy\\nApps do not always mark private copies.\" = ";
    writeFile(resources.filePath(QStringLiteral("lproj/id.lproj/Localizable.strings")),
              "\"Tray popup action\" = \"Tindakan popup baki\";\n\"Apply to Tray popup\" = \"Terapkan ke panel baki\";\n"
              "\"Change it from the system tray panel.\" = \"Ubah dari panel baki sistem.\";\n\"Quit\" = \"Keluar\";\n"
              + terms + "\"Syarat\\n\\n1. Cakupan\\nAplikasi lain tidak dicakup.\\n\\n2. Privasi\\nAplikasi tidak selalu menandai salinan pribadi.\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/id.lproj/Glossary.md")),
              "## Always in this table\n\nEach bullet: English, then the word its translation takes.\n\n"
              "- `(?i)tray (popup|panel)` → `panel baki` — the tray panel is « panel baki » everywhere.\n"
              "- `Apps do not always mark` → `[Aa]plikasi lain` — other apps, never this app.\n\n"
              "## Never in this table\n\n- `popup` — the tray panel is « panel baki ».\n");
    // vi contains its words in each entry, including section 2 of the terms, so it adds no
    // problem.
    writeFile(resources.filePath(QStringLiteral("lproj/vi.lproj/Localizable.strings")),
              "\"Tray popup action\" = \"Thao tác trong bảng ở khay\";\n\"Apply to Tray popup\" = \"Áp dụng cho bảng ở khay\";\n"
              "\"Change it from the system tray panel.\" = \"Đổi từ bảng ở khay hệ thống.\";\n\"Quit\" = \"Thoát\";\n"
              + terms + "\"Điều khoản\\n\\n1. Phạm vi\\nỨng dụng giữ bản sao.\\n\\n2. Quyền riêng tư\\nCác ứng dụng khác "
                        "không phải lúc nào cũng đánh dấu bản sao riêng tư.\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/vi.lproj/Glossary.md")),
              "## Always in this table\n\n- `(?i)tray (popup|panel)` → `bảng ở khay` — one word for the tray panel.\n"
              "- `Apps do not always mark` → `ứng dụng khác` — other apps, never this app.\n");
    writeFile(resources.filePath(QStringLiteral("lproj/ms.lproj/Localizable.strings")),
              "\"Tray popup action\" = \"Tindakan pop timbul dulang\";\n\"Apply to Tray popup\" = \"Guna pada panel dulang\";\n"
              "\"Change it from the system tray panel.\" = \"Tukar daripada panel dulang sistem.\";\n\"Quit\" = \"Keluar\";\n"
              + terms + "\"Terma\n\n1. Skop\nAplikasi menyimpan salinan.\n\n2. Privasi\nAplikasi tidak selalu menanda salinan.\";\n");
    writeFile(resources.filePath(QStringLiteral("lproj/ms.lproj/Glossary.md")),
              "## Always in this table\n\n- `(?i)tray popup` — the second pattern is missing.\n");
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    EXPECT_TRUE(all.contains(u"id.lproj/Localizable.strings:1: the translation of \"Tray popup action\" names \"Tray popup\" "
                             "without the word the glossary asks for (Glossary.md:5): the tray panel is « panel baki » everywhere."_s))
        << all.toStdString();
    EXPECT_TRUE(all.contains(u"id.lproj/Localizable.strings:1: the translation of \"Tray popup action\" writes \"popup\", "
                             "which the glossary refuses"_s))
        << all.toStdString();
    // "Aplikasi lain" stands in section 1, not in section 2 that speaks of other apps.
    EXPECT_TRUE(std::any_of(report.problems.cbegin(), report.problems.cend(), [](const QString& problem) {
        // The terms entry is the id table's fifth line. Its problem is matched by its opening and
        // its ending, because the long key may be cut short in the middle of a report.
        return problem.contains(u"id.lproj/Localizable.strings:5: the translation of \"Terms\\n"_s)
               && problem.endsWith(u" names \"Apps do not always mark\" without the word the glossary asks for "
                                   "(Glossary.md:6): other apps, never this app."_s);
    })) << all.toStdString();
    EXPECT_TRUE(all.contains(u"ms.lproj/Glossary.md cannot be used: line 3: an \"Always\" rule needs two patterns"_s))
        << all.toStdString();
    // Three id problems and the ms glossary.
    EXPECT_EQ(report.problems.size(), 4) << all.toStdString();
}

// A sentence that sends the reader to a button or section names it as the button reads,
// and quotes it as the table quotes the others; a table that quotes none (the English
// way) is left alone. Quotation marks count through spaces and isolates, and a suffix may
// follow the closing mark.
TEST(TranslationChecker, SentencesNameButtonsAsTheyReadAndQuoteThemAlike)
{
    QTemporaryDir resources;
    QTemporaryDir sources;
    writeFile(sources.filePath(QStringLiteral("texts.cpp")),
              "KELMAR_TEXT(\"Clear All\"); KELMAR_TEXT(\"Keep pinned items when using Clear All\");\n"
              "KELMAR_TEXT(\"Sync Now\"); KELMAR_TEXT(\"New copies wait for Sync Now\");\n"
              "KELMAR_TEXT(\"Kelmar Account\");\n"
              "KELMAR_TEXT(\"Copies are saved here. Configure optional Google Drive backup in Kelmar Account.\");\n");
    writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
    writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), "");
    struct Row {
        const char* code;
        QByteArray clearAll, keepPinned, syncNow, waitForSync, account, configure;
        QStringList reported; // the named labels reported
    };
    // es quotes Clear All and Sync Now in guillemets but writes the account label bare, which is
    // one bare problem. en-GB quotes nothing, so its bare names pass. hi quotes, but its
    // sentence's account name is not the label's text, which makes an other-words problem. ar
    // quotes through isolates inside the guillemets. tr adds a suffix after the closing mark. id
    // writes Clear All bare beside quoted names.
    const QList<Row> rows = {
        {"es", "Borrar todo", "Conservar los elementos fijados al usar «Borrar todo»", "Sincronizar ahora",
         "Las copias nuevas esperan a «Sincronizar ahora»", "Cuenta de Kelmar",
         "Aquí se guardan. Configura la copia de seguridad en Cuenta de Kelmar.", {u"\"Kelmar Account\" (\"Cuenta de Kelmar\") without quotation marks"_s}},
        {"en-GB", "Clear All", "Keep pinned items when using Clear All", "Sync Now", "New copies wait for Sync Now",
         "Kelmar Account", "Copies are saved here. Configure optional Google Drive backup in Kelmar Account.", {}},
        {"hi", "सब साफ़ करें", "“सब साफ़ करें” का उपयोग करते समय पिन किए आइटम रखें", "अभी सिंक करें",
         "नई कॉपी “अभी सिंक करें” का इंतज़ार कर रही हैं", "Kelmar खाता",
         "कॉपी यहीं सहेजी जाती हैं। वैकल्पिक बैकअप Kelmar खाते में सेट करें।",
         {u"\"Kelmar Account\" in other words than its label \"Kelmar खाता\""_s}},
        {"ar", "مسح الكل", "الإبقاء على العناصر المثبّتة عند استخدام «\u2068مسح الكل\u2069»", "مزامنة الآن",
         "النسخ الجديدة بانتظار «مزامنة الآن»", "حساب Kelmar",
         "تُحفظ النُّسخ هنا. اضبط النسخ الاحتياطي في «حساب Kelmar».", {}},
        {"tr", "Tümünü Temizle", "“Tümünü Temizle” kullanılırken sabitlenmiş öğeleri koru", "Şimdi Eşitle",
         "Yeni kopyalar “Şimdi Eşitle”yi bekliyor", "Kelmar Hesabı",
         "Kopyalar burada kaydedilir. Yedeklemeyi “Kelmar Hesabı” bölümünden ayarlayın.", {}},
        {"id", "Hapus Semua", "Pertahankan item yang disematkan saat menggunakan Hapus Semua", "Sinkronkan Sekarang",
         "Salinan baru menunggu “Sinkronkan Sekarang”", "Akun Kelmar",
         "Salinan disimpan di sini. Atur cadangan di “Akun Kelmar”.", {u"\"Clear All\" (\"Hapus Semua\") without quotation marks"_s}},
    };
    for (const Row& row : rows) {
        // Builds one table line for each key and value in the order the key list gives, so each
        // table has the same six line numbers.
        const auto line = [](const char* key, const QByteArray& value) {
            return QByteArray("\"") + key + "\" = \"" + value + "\";\n";
        };
        writeFile(resources.filePath(u"lproj/%1.lproj/Localizable.strings"_s.arg(QLatin1String(row.code))),
                  line("Clear All", row.clearAll) + line("Keep pinned items when using Clear All", row.keepPinned)
                      + line("Sync Now", row.syncNow) + line("New copies wait for Sync Now", row.waitForSync)
                      + line("Kelmar Account", row.account)
                      + line("Copies are saved here. Configure optional Google Drive backup in Kelmar Account.", row.configure));
    }
    const CheckReport report = checkTranslations(resources.path(), {sources.path()});
    const QString all = joined(report.problems);
    qsizetype expected = 0;
    for (const Row& row : rows) {
        for (const QString& reported : row.reported) {
            EXPECT_TRUE(std::any_of(report.problems.cbegin(), report.problems.cend(), [&](const QString& problem) {
                return problem.contains(u"/%1.lproj/"_s.arg(QLatin1String(row.code))) && problem.contains(reported);
            })) << row.code << ": " << reported.toStdString() << "\n" << all.toStdString();
        }
        expected += row.reported.size();
    }
    // Three problems, one each for es, hi and id.
    EXPECT_EQ(report.problems.size(), expected) << all.toStdString();
}

// Entries as an earlier read left them (fixtures/old-entries/<code>.strings, each beside
// the labels it names), checked against the table's glossary as it stands: each rule the
// checker learnt since finds the entries it was made for, and nothing else in them.
TEST(TranslationChecker, TheGlossariesFindTheEntriesTheyWereWrittenFor)
{
    const QString tables = QStringLiteral(KELMAR_CHECKER_TABLES_DIR);
    QFile englishFile(tables + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(englishFile.open(QIODevice::ReadOnly));
    // The real English table, split into lines, supplies the English forms of each fixture key.
    const QList<QByteArray> english = englishFile.readAll().split('\n');
    const struct {
        const char* code;
        QList<int> reported; // fixture lines
    } cases[] = {
        {"pt-BR", {3, 5, 6, 8, 9}}, // Quit as Encerrar, the tray panel a window, a bare section, a statement
        {"fr", {2, 3}},             // Reset with Restore's words, the Back button's word for feedback
        {"id", {5, 6, 7, 8}},       // bare names beside quoted ones; terms section 7 about this app
        {"vi", {1, 2, 3}},          // a control panel, a pop-up window; terms section 7 about this app
        {"ms", {1}},
        {"tr", {1, 2, 3}},          // two forms of the count pair, 42%, "aynısı"
        {"zh-Hant", {1, 2, 3}},     // a bare 雲端硬碟, a half-width slash, 身分
        {"uk", {1, 2}},             // підключити beside під’єднати, keep as зберегти
        {"nl", {1, 2}},             // Custom as "Eigen"
        {"sv", {1}},
        {"ar", {1}},
        {"ru", {1}},
    };
    // Each language gets fresh temporary folders, so no table or glossary leaks from one case into
    // the next.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.code);
        const QString code = QString::fromLatin1(each.code);
        QFile fixture(fixtures + u"/old-entries/%1.strings"_s.arg(code));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        const QByteArray table = fixture.readAll();
        QByteArray source;
        QByteArray englishForms;
        // Each fixture line of the form "key" = "value" yields a marked text and the English lines
        // for that key. Other lines are skipped but still count in the table's numbering. Example:
        // for "Quit" = "…", end is the position of the key's closing quote, so quotedKey is "Quit"
        // with both quotes, and an English line starting "Quit" = is copied.
        for (const QByteArray& line : table.split('\n')) {
            const qsizetype end = line.indexOf("\" = \"");
            if (end < 0)
                continue;
            const QByteArray quotedKey = line.left(end + 1);
            source += "KELMAR_TEXT(" + quotedKey + ");\n";
            for (const QByteArray& form : english) {
                if (form.startsWith(quotedKey + " = "))
                    englishForms += form + '\n';
            }
        }
        QTemporaryDir resources;
        QTemporaryDir sources;
        writeFile(sources.filePath(QStringLiteral("texts.cpp")), source);
        writeFile(resources.filePath(QStringLiteral("ClipboardLocalizationAudit.json")), R"({"keys": []})");
        writeFile(resources.filePath(QStringLiteral("lproj/en.lproj/Localizable.strings")), englishForms);
        writeFile(resources.filePath(u"lproj/%1.lproj/Localizable.strings"_s.arg(code)), table);
        // The glossary is the real one, copied as it stands, so its current rules are what the
        // fixture entries meet.
        ASSERT_TRUE(QFile::copy(tables + u"/%1.lproj/Glossary.md"_s.arg(code),
                                resources.filePath(u"lproj/%1.lproj/Glossary.md"_s.arg(code))));
        const CheckReport report = checkTranslations(resources.path(), {sources.path()});
        QList<int> reported;
        // Every problem must name a table line, so a problem about a glossary file or the audit
        // file fails the ASSERT. Line numbers are kept once each and sorted, so several problems
        // on one entry count once.
        static const QRegularExpression where(QStringLiteral("Localizable\\.strings:(\\d+): "));
        for (const QString& problem : report.problems) {
            const QRegularExpressionMatch match = where.match(problem);
            ASSERT_TRUE(match.hasMatch()) << problem.toStdString();
            if (!reported.contains(match.captured(1).toInt()))
                reported << match.captured(1).toInt();
        }
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(reported, each.reported) << joined(report.problems).toStdString();
    }
}
