#include "translations/clipboard_l10n.h"
#include "support/text_as_read.h"
#include "support/qstring_printer.h"

#include "translations/clipboard_language.h"
#include "translations/isolated_runs.h"
#include "translations/japanese_phrases.h"
#include "translations/localizable_strings.h"
#include "history/clipboard_decoding_reason.h"
#include "history/clipboard_record.h"
#include "platform/localized_text.h"
#include "platform/message_format.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace kelmar {
namespace {

using namespace Qt::StringLiterals;

void storeLanguage(const QString& code)
{
    UserDefaults::standard().setString(QString::fromLatin1(Settings::language.name), code);
}

TEST(ClipboardL10n, TranslatesKeysIntoAGivenLanguage)
{
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("File"), QStringLiteral("de")), QStringLiteral("Datei"));
    EXPECT_EQ(testing::asRead(ClipboardL10n::string(QStringLiteral("Copied image"), QStringLiteral("ja"))), QStringLiteral("コピーした画像"));
    // No folder for the code, or no entry for the key: the key itself.
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("File"), QStringLiteral("xx")), QStringLiteral("File"));
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("File"), QStringLiteral("en")), QStringLiteral("File"));
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("No such text"), QStringLiteral("de")), QStringLiteral("No such text"));
    // A code never names a folder outside the translation folders.
    EXPECT_FALSE(ClipboardL10n::languageBundle(QStringLiteral("../lproj/de")));
    EXPECT_FALSE(ClipboardL10n::languageBundle(QString()));
}

// A table is parsed once and kept; one put in its place (as an update does) or changed
// in place is read again, and one taken away leaves the English text.
TEST(ClipboardL10n, ReadsATableAgainOnlyWhenItsFileChanges)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString resources = folder.path();
    ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/lproj/xx.lproj")));
    const QString table = resources + QStringLiteral("/lproj/xx.lproj/Localizable.strings");
    const auto put = [&table](const QByteArray& text) {
        const QString next = table + QStringLiteral(".next");
        QFile file(next);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\"File\" = \"" + text + "\";\n");
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(table).constData()), 0);
    };
    const auto file = [&resources] {
        return ClipboardL10n::string(QStringLiteral("File"), QStringLiteral("xx"), resources);
    };
    put("Aaaa");
    EXPECT_EQ(file(), QStringLiteral("Aaaa"));
    EXPECT_EQ(file(), QStringLiteral("Aaaa"));
    put("Bbbb"); // same size, another file
    EXPECT_EQ(file(), QStringLiteral("Bbbb"));
    {
        QFile inPlace(table);
        ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));
        inPlace.seek(inPlace.size());
        inPlace.write("\"Edit\" = \"Cccc\";\n");
    }
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("Edit"), QStringLiteral("xx"), resources), QStringLiteral("Cccc"));
    ASSERT_TRUE(QFile::remove(table));
    EXPECT_EQ(file(), QStringLiteral("File"));
}

TEST(ClipboardL10n, ReadsTheStoredLanguageOnEveryCall)
{
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("Edit")), QStringLiteral("Edit"));
    storeLanguage(QStringLiteral("de"));
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("Edit")), QStringLiteral("Bearbeiten"));
    storeLanguage(QStringLiteral("fr"));
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("Edit")), QStringLiteral("Édition"));
    storeLanguage(QStringLiteral("xx-unknown"));
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("Edit")), QStringLiteral("Edit"));
}

TEST(ClipboardL10n, ReLocalisesHistoryMessagesInGerman)
{
    storeLanguage(QStringLiteral("de"));
    const QString saved = englishMessage("Saved %@ • %lld of %lld items", QStringLiteral("text"), 12345, 5000);
    ASSERT_EQ(saved, QStringLiteral("Saved text • 12345 of 5000 items"));
    EXPECT_EQ(ClipboardL10n::message(saved), QStringLiteral("Text gespeichert • 12.345 von 5.000 Einträgen"));
    EXPECT_EQ(ClipboardL10n::message(QStringLiteral("Saved word / rich text • 3 of 200 items")),
              QStringLiteral("Word / Rich-Text gespeichert • 3 von 200 Einträgen"));
    EXPECT_EQ(ClipboardL10n::message(KELMAR_MESSAGE("Clipboard history cleared")),
              QStringLiteral("Verlauf der Zwischenablage gelöscht"));
    EXPECT_EQ(ClipboardL10n::message(QStringLiteral("Removed 40 clipboard items older than 30 days")),
              QStringLiteral("40 Einträge entfernt, die älter als 30 Tage waren"));
    // Nothing that fits: unchanged.
    EXPECT_EQ(ClipboardL10n::message(QStringLiteral("Something else happened")), QStringLiteral("Something else happened"));
    EXPECT_EQ(ClipboardL10n::message(QStringLiteral("Removed many clipboard items older than 30 days")),
              QStringLiteral("Removed many clipboard items older than 30 days"));
}

TEST(ClipboardL10n, EnglishMessagesGetTheirNumbersGrouped)
{
    EXPECT_EQ(ClipboardL10n::message(QStringLiteral("Removed 1234 clipboard items older than 30 days")),
              QStringLiteral("Removed 1,234 clipboard items older than 30 days"));
    storeLanguage(QStringLiteral("not-a-language"));
    EXPECT_EQ(ClipboardL10n::message(QStringLiteral("Clipboard item removed")), QStringLiteral("Clipboard item removed"));
}

TEST(ClipboardL10n, PositionalTranslationsReorderTheValues)
{
    // The Korean and Hindi tables put the item limit before the item count.
    storeLanguage(QStringLiteral("ko"));
    EXPECT_EQ(ClipboardL10n::message(QStringLiteral("Saved image • 12 of 5000 items")),
              QStringLiteral("이미지 저장됨 • 5,000개 중 12개"));
    storeLanguage(QStringLiteral("hi"));
    EXPECT_EQ(ClipboardL10n::message(QStringLiteral("Saved text • 7 of 50 items")),
              QStringLiteral("सहेजा गया: टेक्स्ट • 50 में से 7 आइटम"));
}

TEST(ClipboardL10n, LabelsWithValues)
{
    storeLanguage(QStringLiteral("de"));
    EXPECT_EQ(ClipboardL10n::format(QStringLiteral("Restored %lld items from Google Drive"), 2500),
              QStringLiteral("2.500 Einträge aus Google Drive wiederhergestellt"));
    // Without a translation the English key is filled.
    EXPECT_EQ(ClipboardL10n::format(QStringLiteral("%lld of %@"), 1200, QStringLiteral("all")), QStringLiteral("1.200 of all"));
}

// One English word in two roles: each role's entry in the table, the English word itself
// (never the context) where a language has none.
TEST(ClipboardL10n, KeysWithAContextShowTheirOwnTranslationOrTheEnglishText)
{
    const QString chip = QStringLiteral("Pinned|filter chip");
    const QString badge = QStringLiteral("Pinned|item badge");
    EXPECT_EQ(ClipboardL10n::string(chip, QStringLiteral("it")), QStringLiteral("Fissati"));
    EXPECT_EQ(ClipboardL10n::string(badge, QStringLiteral("it")), QStringLiteral("Fissato"));
    EXPECT_EQ(ClipboardL10n::string(chip, QStringLiteral("en")), QStringLiteral("Pinned"));
    EXPECT_EQ(ClipboardL10n::string(chip, QStringLiteral("xx")), QStringLiteral("Pinned"));
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("Nothing here|no such role"), QStringLiteral("de")),
              QStringLiteral("Nothing here"));
    EXPECT_EQ(ClipboardL10n::format(QStringLiteral("%@   %@|command and its shortcut"), QStringLiteral("Pin"),
                                    QStringLiteral("Ctrl+P")),
              QStringLiteral("Pin   Ctrl+P"));
    EXPECT_EQ(englishTextOf(badge), QStringLiteral("Pinned"));
    EXPECT_EQ(englishTextOf(QStringLiteral("Pinned")), QStringLiteral("Pinned"));
}

// Why a backup or the history could not be read is part of the translated sentence, in
// right-to-left languages too; the member's name stays as the file writes it.
TEST(ClipboardL10n, DecodingReasonsAreTranslatedInsideTheirSentence)
{
    const QString backup = englishMessage("The clipboard backup could not be read because it is malformed: %@.",
                                          decodingReason::notUuid("id"));
    const QString history = englishMessage("The clipboard history could not be read because a record is malformed: %@.",
                                           decodingReason::missingKey("isPinned"));
    storeLanguage(QStringLiteral("de"));
    EXPECT_EQ(ClipboardL10n::message(backup), QStringLiteral("Die Zwischenablage-Sicherung konnte nicht gelesen werden, "
                                                             "weil sie fehlerhaft ist: „id“ ist keine UUID."));
    EXPECT_EQ(ClipboardL10n::message(history), QStringLiteral("Der Verlauf der Zwischenablage konnte nicht gelesen werden, "
                                                              "weil ein Eintrag fehlerhaft ist: das Feld „isPinned“ fehlt."));
    storeLanguage(QStringLiteral("ar"));
    const QString arabic = ClipboardL10n::message(backup);
    EXPECT_TRUE(arabic.contains(QStringLiteral("ليس معرّف UUID"))) << arabic.toStdString();
    EXPECT_TRUE(arabic.contains(QChar(0x2068) + QStringLiteral("id") + QChar(0x2069))) << arabic.toStdString();
    EXPECT_FALSE(arabic.contains(QStringLiteral("is not"))) << arabic.toStdString();
}

TEST(ClipboardL10n, InstalledTranslatorServesTheLowerLayers)
{
    ClipboardL10n::install();
    EXPECT_EQ(localizedText(QStringLiteral("Copied image")), QStringLiteral("Copied image"));
    storeLanguage(QStringLiteral("de"));
    EXPECT_EQ(localizedText(QStringLiteral("Copied image")), QStringLiteral("Kopiertes Bild"));

    ClipboardRecord image;
    image.kind = ClipboardKind::image;
    image.preview = QStringLiteral("Copied image • 640 × 480");
    EXPECT_EQ(image.localizedPreview(),
              QStringLiteral("Kopiertes Bild") + QChar(0x2066) + QStringLiteral(" • 640 × 480") + QChar(0x2069));
    ClipboardRecord rich;
    rich.kind = ClipboardKind::richText;
    EXPECT_EQ(rich.localizedPreview(), QStringLiteral("Word / Rich-Text"));
}

TEST(ClipboardL10n, ArabicLaysOutRightToLeft)
{
    storeLanguage(QStringLiteral("ar"));
    EXPECT_EQ(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()), Qt::RightToLeft);
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("Help")), QStringLiteral("مساعدة"));
}

// A Japanese line may break only where a phrase ends: written with "|" where a break may
// stand, each case's joiners fall everywhere else between two of its letters.
TEST(JapanesePhrases, ALineBreaksOnlyBetweenPhrases)
{
    const QString cases[] = {
        u"保存する|内容は|設定で|選べます。"_s,
        u"セットアップを|完了して|後で|接続してください。"_s,
        u"サポートに|問い合わせてください。"_s,          // one kana inside a word of kanji
        u"保存された|内容を|読み取れませんでした。"_s,
        u"もう|一度お試しください。"_s,                  // the polite お stays with its word
        u"16進数を|6桁入力してください（例：#203040）。"_s, // a number and its counter
        u"外観を|リセット"_s,
        u"%lld 件の|コピー"_s,
    };
    for (const QString& phrases : cases) {
        const QString text = QString(phrases).remove(u'|');
        const QString kept = JapanesePhrases::keptWhole(text);
        EXPECT_EQ(testing::asRead(kept), text);
        // Where each character of the text stands in the kept text, and whether a joiner precedes it.
        QString expected;
        for (qsizetype i = 0; i < phrases.size(); ++i) {
            if (phrases[i] == u'|')
                continue;
            const bool breakBefore = i > 0 && phrases[i - 1] == u'|';
            const bool letters = !expected.isEmpty() && phrases[i].isLetterOrNumber() && phrases[i].unicode() > 0x2E80
                                 && (expected.back().isDigit() || (expected.back().isLetterOrNumber() && expected.back().unicode() > 0x2E80));
            if (letters && !breakBefore)
                expected += QChar(0x2060);
            expected += phrases[i];
        }
        EXPECT_EQ(kept, expected) << phrases.toStdString();
    }
}

// An isolate without white space (a path, an address, a number) gets a word joiner at
// each place a line could break inside it, so it never comes apart over two lines; one
// with white space wraps as before, and an isolate inside it is kept whole.
TEST(IsolatedRuns, KeepPathsOnOneLineAndLetSentencesWrap)
{
    const QChar fsi(0x2068), lri(0x2066), pdi(0x2069), joiner(0x2060);
    const struct {
        QString text;
        QString kept;
    } cases[] = {
        {u"no isolate: ~/.local/share"_s, u"no isolate: ~/.local/share"_s},
        {u"في "_s + fsi + u"~/.local/share"_s + pdi + u" هنا"_s,
         u"في "_s + fsi + u"~/.local/"_s + joiner + u"share"_s + pdi + u" هنا"_s},
        {lri + u"a-b"_s + pdi, lri + u"a-"_s + joiner + u"b"_s + pdi},
        {fsi + u"١٢٣٤٥"_s + pdi, fsi + u"١٢٣٤٥"_s + pdi},
        {fsi + u"help@example.com"_s + pdi, fsi + u"help@example.com"_s + pdi},
        {fsi + u"write to "_s + fsi + u"a/b"_s + pdi + u" now"_s + pdi,
         fsi + u"write to "_s + fsi + u"a/"_s + joiner + u"b"_s + pdi + u" now"_s + pdi},
        // An isolate left open at the end is kept whole to the end.
        {u"x "_s + fsi + u"a/b"_s, u"x "_s + fsi + u"a/"_s + joiner + u"b"_s},
        // Joiners already there are not doubled.
        {fsi + u"a/"_s + joiner + u"b"_s + pdi, fsi + u"a/"_s + joiner + u"b"_s + pdi},
    };
    for (const auto& each : cases)
        EXPECT_EQ(IsolatedRuns::keepWhole(each.text), each.kept) << each.text.toStdString();
    EXPECT_EQ(IsolatedRuns::isolate(u"a/b"_s), fsi + u"a/"_s + joiner + u"b"_s + pdi);

    // Values put into a right-to-left text, and the tables' own isolates, come kept whole.
    storeLanguage(QStringLiteral("ar"));
    EXPECT_EQ(ClipboardL10n::isolated(u"~/x/y"_s, u"ar"_s), fsi + u"~/"_s + joiner + u"x/"_s + joiner + u"y"_s + pdi);
    EXPECT_EQ(ClipboardL10n::isolated(u"~/x/y"_s, u"en"_s), u"~/x/y"_s);
    storeLanguage(QStringLiteral("en"));
}

// What the user reads names this desktop's parts: no text (no key of any table, and no
// English value) speaks of the other platform's menu bar, key symbols or commands.
TEST(ClipboardL10n, NoTextSpeaksOfTheOtherPlatform)
{
    const QStringList foreign = {QStringLiteral("menu bar"), QStringLiteral("\u2318"), QStringLiteral("Force Quit"),
                                 QStringLiteral("Developer ID"), QStringLiteral("notariz"), QStringLiteral("Finder"),
                                 QStringLiteral("Safari"), QStringLiteral("macOS"), QStringLiteral("Dock"),
                                 QStringLiteral("Keychain"), QStringLiteral("pasteboard"), QStringLiteral("launch agent"),
                                 QStringLiteral("Applications folder")};
    const QDir tables(QStringLiteral(KELMAR_RESOURCES_DIR "/lproj"));
    const QStringList folders = tables.entryList({QStringLiteral("*.lproj")}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 30); // 29 translations and the English plural forms
    for (const QString& folder : folders) {
        QFile file(tables.filePath(folder + QStringLiteral("/Localizable.strings")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << folder.toStdString();
        const auto entries = parseLocalizableStrings(file.readAll());
        ASSERT_TRUE(entries) << folder.toStdString();
        for (const LocalizableStringsEntry& entry : *entries)
            for (const QString& word : foreign) {
                EXPECT_FALSE(entry.key.contains(word, Qt::CaseInsensitive)) << entry.key.toStdString();
                if (folder.startsWith(QLatin1String("en"))) {
                    EXPECT_FALSE(entry.value.contains(word, Qt::CaseInsensitive)) << entry.value.toStdString();
                }
            }
    }
}

} // namespace
} // namespace kelmar
