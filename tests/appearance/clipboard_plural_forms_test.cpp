/*
 * Tests plural-category selection per language, the parsing of inline plural choice markup, and
 * how ClipboardL10n formats and translates messages. format() and message() take no language
 * argument; they read the code stored in UserDefaults, so each check depends on the
 * storePluralLanguage call before it. Runtime messages are built by englishMessage from an English
 * template and its values. message() is expected to translate the whole, nested English details
 * included, with locale-formatted numbers and, for right-to-left languages, isolated values.
 */
#include "translations/clipboard_plural_forms.h"
#include "support/text_as_read.h"
#include "translations/isolated_runs.h"
#include "support/qstring_printer.h"

#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "platform/error_detail.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"
#include "platform/posix_error.h"
#include "platform/user_defaults.h"

#include <cerrno>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace kelmar {
namespace {

// Writes the code under the language setting's key, where every later format() or message() call
// in these tests finds it.
void storePluralLanguage(const QString& code)
{
    UserDefaults::standard().setString(QString::fromLatin1(Settings::language.name), code);
}

// A value as a right-to-left text holds it: isolated, and kept on one line.
QString isolatedValue(const QString& value) { return IsolatedRuns::isolate(value); }

TEST(ClipboardPluralForms, CategoriesFollowEachLanguagesRules)
{
    struct Case {
        const char* language;
        qint64 count;
        const char* category;
    };
    // Russian 21 and 1000001 end in 1 but not 11, so they are one, while 11 and 111 are many.
    // Arabic picks by the count modulo 100, so 102 is other, 103 few and 1011 many. Exact millions
    // are many in French, Spanish and Portuguese. Portuguese 0 is other but Brazilian 0 is one,
    // and an unknown code falls back to other.
    const Case cases[] = {
        {"en", 1, "one"},     {"en", 0, "other"},   {"en", 2, "other"},     {"de", 1, "one"},
        {"fr", 0, "one"},     {"fr", 1, "one"},     {"fr", 2, "other"},     {"fr", 1000000, "many"},
        {"es", 2000000, "many"}, {"pt-BR", 0, "one"}, {"pt", 2, "other"},   {"ja", 1, "other"},
        {"pt", 0, "other"},   {"pt", 1, "one"},     {"pt", 1000000, "many"}, {"pt-BR", 1, "one"},
        {"ru", 1, "one"},     {"ru", 3, "few"},     {"ru", 5, "many"},      {"ru", 11, "many"},
        {"ru", 21, "one"},    {"ru", 22, "few"},    {"ru", 111, "many"},    {"ru", 1000001, "one"},
        {"uk", 24, "few"},    {"pl", 1, "one"},     {"pl", 2, "few"},       {"pl", 5, "many"},
        {"pl", 12, "many"},   {"pl", 22, "few"},    {"pl", 21, "many"},     {"ar", 0, "zero"},
        {"ar", 1, "one"},     {"ar", 2, "two"},     {"ar", 3, "few"},       {"ar", 10, "few"},
        {"ar", 11, "many"},   {"ar", 99, "many"},   {"ar", 100, "other"},   {"ar", 102, "other"},
        {"ar", 103, "few"},   {"ar", 1011, "many"}, {"ar-AE", 2, "two"},    {"xx", 1, "other"},
    };
    // The streamed language and count name the failing case, since one loop checks them all.
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardPluralForms::category(QString::fromLatin1(c.language), c.count), QLatin1String(c.category))
            << c.language << ' ' << c.count;

    // Each list is in the order zero, one, two, few, many, other, holding only the categories the
    // language uses and ending with other in every case shown.
    EXPECT_EQ(ClipboardPluralForms::categoriesForCounts(QStringLiteral("ar")),
              (QStringList{u"zero"_s, u"one"_s, u"two"_s, u"few"_s, u"many"_s, u"other"_s}));
    EXPECT_EQ(ClipboardPluralForms::categoriesForCounts(QStringLiteral("ru")),
              (QStringList{u"one"_s, u"few"_s, u"many"_s, u"other"_s}));
    EXPECT_EQ(ClipboardPluralForms::categoriesForCounts(QStringLiteral("fr")),
              (QStringList{u"one"_s, u"many"_s, u"other"_s}));
    EXPECT_EQ(ClipboardPluralForms::categoriesForCounts(QStringLiteral("ja")), QStringList{u"other"_s});
}

TEST(ClipboardPluralForms, ReadsChoicesAndRefusesMalformedOnes)
{
    QString problem;
    // A choice is {argument|category:text|...}. The argument counts from 1 in the text but reads
    // back zero-based, so {1|...} gives value 0 and {2|...} gives 1. The leading %lld is plain
    // text, not a choice.
    const auto found = ClipboardPluralForms::choices(u"%lld {1|one:Eintrag|other:Einträge} · {2|other:x}", &problem);
    ASSERT_TRUE(found) << problem.toStdString();
    ASSERT_EQ(found->size(), 2);
    EXPECT_EQ((*found)[0].value, 0);
    EXPECT_EQ((*found)[0].form(u"one"_s), u"Eintrag"_s);
    EXPECT_EQ((*found)[0].form(u"few"_s), u"Einträge"_s); // a form it lacks reads as "other"
    EXPECT_EQ((*found)[1].value, 1);

    // Each fails for its own reason: an unclosed brace, no other form, argument 0, a non-numeric
    // argument, an unknown category, a repeated category, a stray closing brace, a nested brace,
    // and no bar after the argument.
    const char* malformed[] = {
        "{1|one:a|other:b", "{1|one:a}", "{0|other:a}", "{x|other:a}", "{1|single:a|other:b}",
        "{1|one:a|one:b|other:c}", "a } b", "{1|other:{nested}}", "{1 other:a}",
    };
    for (const char* text : malformed) {
        // Cleared each time so a message left by the previous text cannot satisfy the check that
        // problem is filled in.
        problem.clear();
        EXPECT_FALSE(ClipboardPluralForms::choices(QString::fromUtf8(text), &problem)) << text;
        EXPECT_FALSE(problem.isEmpty()) << text;
    }
    // A malformed text is shown as it stands rather than half resolved.
    EXPECT_EQ(ClipboardPluralForms::resolve(u"{1|one:a"_s, {1}, u"en"_s), u"{1|one:a"_s);
}

TEST(ClipboardPluralForms, LabelsTakeTheFormOfTheirCount)
{
    struct Case {
        const char* language;
        qint64 count;
        QString label;
    };
    // Every case formats the same English template; the label shows locale grouping (German 1.000)
    // and the word form of the count's category, e.g. Polish 22 is few and takes elementy while 5
    // is many and takes elementów. The Arabic one and two forms drop the numeral entirely.
    const Case cases[] = {
        {"en", 1, u"1 item"_s},
        {"en", 2, u"2 items"_s},
        {"de", 1, u"1 Eintrag"_s},
        {"de", 1000, u"1.000 Einträge"_s},
        {"pl", 1, u"1 element"_s},
        {"pl", 3, u"3 elementy"_s},
        {"pl", 5, u"5 elementów"_s},
        {"pl", 22, u"22 elementy"_s},
        {"ru", 21, u"21 элемент"_s},
        {"ru", 12, u"12 элементов"_s},
        {"ar", 1, u"عنصر واحد"_s},
        {"ar", 2, u"عنصران"_s},
        // Portugal's Portuguese counts nothing as plural; Brazil's counts it as one.
        {"pt", 0, u"0 itens"_s},
        {"pt", 1, u"1 item"_s},
        {"pt-BR", 0, u"0 item"_s},
    };
    for (const Case& c : cases) {
        storePluralLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(ClipboardL10n::format(u"%lld items"_s, c.count), c.label) << c.language << ' ' << c.count;
    }
    // Arabic 5 is few, so the numeral stays. It is written in the Arabic locale and isolated,
    // which is why the expectation is built from that locale rather than written out.
    storePluralLanguage(u"ar"_s);
    const QString five = ClipboardLanguage::locale(u"ar"_s).toString(5);
    EXPECT_EQ(ClipboardL10n::format(u"%lld items"_s, 5), isolatedValue(five) + u" عناصر"_s);
}

TEST(ClipboardPluralForms, RuntimeMessagesTakeTheFormOfEachCount)
{
    // The English template says items for both counts, so message() must choose each form
    // separately: item for 1, items for 2.
    storePluralLanguage(u"en"_s);
    EXPECT_EQ(ClipboardL10n::message(englishMessage("Restored %lld items · %lld identical items skipped", 1, 2)),
              u"Restored 1 item · 2 identical items skipped"_s);
    EXPECT_EQ(ClipboardL10n::message(englishMessage("Saved backup: %lld items · %lld duplicates skipped", 3, 1)),
              u"Saved backup: 3 items · 1 duplicate skipped"_s);
    storePluralLanguage(u"pl"_s);
    // Polish 2 is few and 5 is many, so the two counts in one sentence take different endings.
    EXPECT_EQ(ClipboardL10n::message(englishMessage("Restored %lld items · %lld identical items skipped", 2, 5)),
              u"Przywrócono 2 elementy · pominięto 5 identycznych elementów"_s);
}

TEST(ClipboardL10n, RightToLeftLanguagesIsolateEveryInsertedValue)
{
    storePluralLanguage(u"ar"_s);
    const QString path = u"~/Applications"_s;
    // With Arabic stored, every %@ value is isolated, not only numbers.
    const QString label = ClipboardL10n::format(u"%@ · %@"_s, u"Kelmar"_s, u"ada@example.com"_s);
    EXPECT_EQ(label, isolatedValue(u"Kelmar"_s) + u" · "_s + isolatedValue(u"ada@example.com"_s));
    // The literal path of the Arabic and Urdu texts is isolated in the table itself.
    const QString installed =
        ClipboardL10n::message(englishMessage("Installed %@ %@ in ~/Applications.", u"Fetcher"_s, u"1.2"_s));
    EXPECT_TRUE(installed.contains(isolatedValue(path))) << installed.toStdString();
    EXPECT_TRUE(installed.contains(isolatedValue(u"Fetcher"_s) + u' ' + isolatedValue(u"1.2"_s))) << installed.toStdString();

    storePluralLanguage(u"de"_s);
    // German runs left to right, so the values go in bare; isolation follows the language's
    // direction.
    EXPECT_EQ(ClipboardL10n::format(u"%@ · %@"_s, u"Konto"_s, u"ada@example.com"_s), u"Konto · ada@example.com"_s);
}

TEST(ClipboardL10n, EnglishErrorDetailsInsideMessagesAreTranslatedToo)
{
    // The detail is itself an English message passed as the outer message's second value, so
    // message() must recognise and translate it and format its 1000 for the stored locale.
    const QString detail = englishMessage("The archive “%@” holds more than %lld entries.", u"/tmp/x.zip"_s, 1000);
    const QString message = englishMessage("Could not install %@: %@", u"Reel Fetcher"_s, detail);
    storePluralLanguage(u"de"_s);
    EXPECT_EQ(ClipboardL10n::message(message),
              u"Reel Fetcher konnte nicht installiert werden: Das Archiv „/tmp/x.zip“ enthält mehr als 1.000 Einträge."_s)
        << ClipboardL10n::message(message).toStdString();
    storePluralLanguage(u"ar"_s);
    const QString arabic = ClipboardL10n::message(message);
    EXPECT_TRUE(arabic.contains(isolatedValue(u"/tmp/x.zip"_s))) << arabic.toStdString();
    // No English phrase from the detail may survive in the Arabic text, so the nested detail must
    // be translated, not copied in.
    EXPECT_FALSE(arabic.contains(u"holds more than"_s)) << arabic.toStdString();
}

// A library's own English (Qt's errorString(), strerror(), libarchive) never reaches the
// reader: the phrase it maps to is translated inside the message it completes.
TEST(ClipboardL10n, LibraryFailuresReachTheReaderInTheirLanguage)
{
    // Each detail stands for a library failure: a refused connection, a full disk, an unreadable
    // archive, and errno 200, for which the Russian case expects only the number to be shown.
    const QString refused = ErrorDetail::network(QNetworkReply::ConnectionRefusedError, u"Connection refused"_s, lcDrive());
    const QString full = PosixError{ENOSPC}.text();
    const QString foreign = ErrorDetail::archive(EILSEQ, u"Unrecognized archive format"_s, lcPlatform());
    const QString unknown = PosixError{200}.text();
    struct Case {
        const char* language;
        QString message;
        QString shown;
    };
    // The French case expects narrow no-break spaces inside the guillemets and before the colon,
    // and even English must replace the library's Connection refused with the program's own
    // phrase.
    const Case cases[] = {
        {"de", englishMessage("Backup failed: %@", refused), u"Sicherung fehlgeschlagen: der Server war nicht erreichbar"_s},
        {"fr", englishMessage("The file system could not write “%@”: %@.", u"/home/ada/x.json"_s, full),
         u"Le système de fichiers n’a pas pu écrire «\u202F/home/ada/x.json\u202F»\u202F: le disque est plein."_s},
        {"ja", englishMessage("The archive “%@” could not be read: %@.", u"/tmp/u.zip"_s, foreign),
         u"アーカイブ「/tmp/u.zip」を読み取れませんでした：アーカイブが破損しているか、ZIP アーカイブではありません。"_s},
        {"ru", englishMessage("Update download or verification failed: %@", unknown),
         u"Не удалось загрузить или проверить обновление: система сообщила об ошибке 200"_s},
        {"en", englishMessage("Sync failed: %@", refused), u"Sync failed: the server could not be reached"_s},
    };
    for (const Case& c : cases) {
        storePluralLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(testing::asRead(ClipboardL10n::message(c.message)), c.shown) << c.language;
    }
    // Leaves English stored once the loop ends.
    storePluralLanguage(u"en"_s);
}

} // namespace
} // namespace kelmar
