/*
 * Tests ClipboardLanguage, the fixed list of thirty interface languages, read from and written
 * back to their codes. Beyond the list itself it checks the native name and flag each entry shows,
 * its translation folder and first-run texts, its layout direction and locale, and the choice kept
 * in UserDefaults. The stored-choice test writes to UserDefaults::standard() and starts by
 * expecting nothing stored there yet.
 */
#include "translations/clipboard_language.h"
#include "support/text_as_read.h"
#include "support/qstring_printer.h"

#include "translations/clipboard_l10n.h"
#include "platform/user_defaults.h"

#include <QHash>
#include <QLocale>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(ClipboardLanguage, ReadsExactlyTheThirtyCodes)
{
    // fromRawValue matches a code only as written: the three-letter and script-suffixed codes are
    // read whole.
    EXPECT_EQ(ClipboardLanguage::fromRawValue(QStringLiteral("fil")), ClipboardLanguage(ClipboardLanguage::filipino));
    EXPECT_EQ(ClipboardLanguage::fromRawValue(QStringLiteral("zh-Hant")),
              ClipboardLanguage(ClipboardLanguage::traditionalChinese));
    // Case, separator, surrounding spaces and a missing region all count: "EN", "en_GB", "en-gb"
    // and " en" are each refused, as is the empty string.
    for (const char* other : {"tl", "EN", "en_GB", "zh", "", "en-gb", "ar-SA", " en"})
        EXPECT_FALSE(ClipboardLanguage::fromRawValue(QString::fromUtf8(other))) << other;

    // Every listed language survives a round trip through its code, and its id is that same code.
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases()) {
        EXPECT_EQ(ClipboardLanguage::fromRawValue(language.rawValue()), language);
        EXPECT_EQ(language.id(), language.rawValue());
    }
}

TEST(ClipboardLanguage, ListsTheLanguagesInPickerOrder)
{
    const auto& all = ClipboardLanguage::allCases();
    // The picker order is fixed, so these indexes pin both ends of the list and a few entries in
    // between.
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all[0].rawValue(), QStringLiteral("en"));
    EXPECT_EQ(all[1].rawValue(), QStringLiteral("en-GB"));
    EXPECT_EQ(all[2].rawValue(), QStringLiteral("ne"));
    EXPECT_EQ(all[27].rawValue(), QStringLiteral("pl"));
    EXPECT_EQ(all[28].rawValue(), QStringLiteral("uk"));
    EXPECT_EQ(all[29].rawValue(), QStringLiteral("sv"));
    EXPECT_EQ(all[0].nativeName(), QStringLiteral("🇺🇸 English (United States)"));
    EXPECT_EQ(all[11].nativeName(), QStringLiteral("🇩🇪 Deutsch (Deutschland)"));
    EXPECT_EQ(all[16].nativeName(), QStringLiteral("🇸🇦 العربية (السعودية)"));
    EXPECT_EQ(all[24].nativeName(), QStringLiteral("🇵🇭 Filipino (Pilipinas)"));
}

// Each label names its country the way its own language does (Unicode's names of
// territories, as Qt carries them), never in English; the flag says which country.
TEST(ClipboardLanguage, NamesEachCountryInItsOwnLanguage)
{
    // Where the short name is what a reader expects in a list.
    const QHash<QString, QString> shortNames = {
        {QStringLiteral("ar"), QStringLiteral("السعودية")},
        {QStringLiteral("ar-AE"), QStringLiteral("الإمارات")},
        {QStringLiteral("th"), QStringLiteral("ประเทศไทย")},
    };
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases()) {
        const QString label = language.nativeName();
        const QString code = language.rawValue();
        // The flag: two regional indicators spelling the country's code.
        const QList<uint> flag = label.left(4).toUcs4();
        ASSERT_EQ(flag.size(), 2) << code.toStdString();
        QString territoryCode;
        // Regional indicators run from U+1F1E6 for A onwards, so U+1F1E9 U+1F1EA become "DE".
        for (const uint indicator : flag)
            territoryCode += QChar(char16_t(u'A' + (indicator - 0x1F1E6)));
        const QLocale::Territory territory = QLocale::codeToTerritory(territoryCode);
        ASSERT_NE(territory, QLocale::AnyTerritory) << code.toStdString();
        // The locale keeps the code's language and script but takes its territory from the flag,
        // so the expected name is in the label's own language.
        const QLocale locale(QLocale(code).language(), QLocale(code).script(), territory);

        const qsizetype open = label.indexOf(QStringLiteral(" ("));
        ASSERT_GT(open, 0) << code.toStdString();
        ASSERT_TRUE(label.endsWith(QLatin1Char(')'))) << code.toStdString();
        // Drops the " (" before the country and the ")" after it: for "X (Y)", open is 1 and the
        // size is 5, so mid(3, 1) gives "Y".
        const QString country = label.mid(open + 2, label.size() - open - 3);
        // Codes in shortNames expect the short name; every other code expects Qt's native
        // territory name.
        EXPECT_EQ(country, shortNames.value(code, locale.nativeTerritoryName())) << code.toStdString();
    }
}

TEST(ClipboardLanguage, EveryLanguageHasItsTranslationFolder)
{
    // English's folder holds only the English forms of the counted texts.
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases())
        EXPECT_TRUE(ClipboardL10n::languageBundle(language.rawValue()).has_value()) << language.rawValue().toStdString();
    EXPECT_EQ(ClipboardL10n::string(QStringLiteral("Clipboard History"), QStringLiteral("en")), QStringLiteral("Clipboard History"));
}

TEST(ClipboardLanguage, FirstRunTexts)
{
    const ClipboardLanguage english(ClipboardLanguage::english);
    EXPECT_EQ(english.text(QStringLiteral("finish")), QStringLiteral("Get Started"));
    // A key with no text comes back unchanged.
    EXPECT_EQ(english.text(QStringLiteral("not a key")), QStringLiteral("not a key"));

    const ClipboardLanguage german(ClipboardLanguage::german);
    EXPECT_EQ(german.text(QStringLiteral("next")), QStringLiteral("Weiter"));
    EXPECT_EQ(german.text(QStringLiteral("welcome")), QStringLiteral("Willkommen bei Kelmar Clipboard"));
    // A key outside the guide's table is looked up as a text of its own.
    EXPECT_EQ(german.text(QStringLiteral("File")), QStringLiteral("Datei"));
    EXPECT_EQ(testing::asRead(ClipboardLanguage(ClipboardLanguage::japanese).text(QStringLiteral("back"))), QStringLiteral("戻る"));
}

TEST(ClipboardLanguage, RightToLeftOnlyForArabicAndUrduCodes)
{
    // Right to left applies only to these exact codes.
    for (const char* code : {"ar", "ar-AE", "ur"})
        EXPECT_EQ(ClipboardLanguage::layoutDirection(QString::fromUtf8(code)), Qt::RightToLeft) << code;
    // Region variants, a different case or separator, Hebrew, empty and unknown codes all stay
    // left to right.
    for (const char* code : {"ur-PK", "AR", "ar_AE", "en", "he", "", "xx"})
        EXPECT_EQ(ClipboardLanguage::layoutDirection(QString::fromUtf8(code)), Qt::LeftToRight) << code;
}

TEST(ClipboardLanguage, StoredChoiceDefaultsToEnglish)
{
    UserDefaults& defaults = UserDefaults::standard();
    // With no language stored, the code reads as "en".
    EXPECT_EQ(ClipboardLanguage::storedCode(), QStringLiteral("en"));
    defaults.setString(QString::fromLatin1(Settings::language.name), QStringLiteral("pt-BR"));
    EXPECT_EQ(ClipboardLanguage::stored(), ClipboardLanguage(ClipboardLanguage::portugueseBrazil));
    defaults.setString(QString::fromLatin1(Settings::language.name), QStringLiteral("klingon"));
    // storedCode returns whatever string is stored, even one no language has, while stored() falls
    // back to English for it.
    EXPECT_EQ(ClipboardLanguage::storedCode(), QStringLiteral("klingon"));
    EXPECT_EQ(ClipboardLanguage::stored(), ClipboardLanguage(ClipboardLanguage::english));
    // The integer is left in the defaults after the test.
    defaults.setInteger(QString::fromLatin1(Settings::language.name), 7); // wrong type reads as absent
    EXPECT_EQ(ClipboardLanguage::storedCode(), QStringLiteral("en"));
}

TEST(ClipboardLanguage, Locales)
{
    EXPECT_EQ(ClipboardLanguage::locale(QStringLiteral("de")).language(), QLocale::German);
    EXPECT_EQ(ClipboardLanguage::locale(QStringLiteral("es-MX")).territory(), QLocale::Mexico);
    // onboardingLocale maps unknown codes to en_US as well, and keeps the British region for
    // en-GB.
    EXPECT_EQ(ClipboardLanguage::onboardingLocale(QStringLiteral("en")).name(), QStringLiteral("en_US"));
    EXPECT_EQ(ClipboardLanguage::onboardingLocale(QStringLiteral("unknown")).name(), QStringLiteral("en_US"));
    EXPECT_EQ(ClipboardLanguage::onboardingLocale(QStringLiteral("en-GB")).name(), QStringLiteral("en_GB"));
}

} // namespace
} // namespace kelmar
