/*
 * Keeps the supported language codes and their native names in one table, indexed by
 * ClipboardLanguage::Case, and converts between codes and cases. The stored code is read from user
 * defaults on each call. Layout direction and locale are derived from a code. The first-run
 * guide's short keys map to English keys that ClipboardL10n::string translates into a case's own
 * language.
 */
#include "translations/clipboard_language.h"

#include "translations/clipboard_l10n.h"
#include "platform/localized_text.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QHash>

#include <utility>

namespace kelmar {
namespace {

// The code is plain ASCII read as Latin-1; the native name, with its flag, is UTF-8.
struct LanguageRow {
    const char* code;
    const char* nativeName;
};

// In the order of ClipboardLanguage::Case.
constexpr LanguageRow languageRows[ClipboardLanguage::caseCount] = {
    {"en", "🇺🇸 English (United States)"},
    {"en-GB", "🇬🇧 English (United Kingdom)"},
    {"ne", "🇳🇵 नेपाली (नेपाल)"},
    {"hi", "🇮🇳 हिन्दी (भारत)"},
    {"ja", "🇯🇵 日本語 (日本)"},
    {"ko", "🇰🇷 한국어 (대한민국)"},
    {"zh-Hans", "🇨🇳 简体中文 (中国)"},
    {"zh-Hant", "🇹🇼 繁體中文 (台灣)"},
    {"es", "🇪🇸 Español (España)"},
    {"es-MX", "🇲🇽 Español (México)"},
    {"fr", "🇫🇷 Français (France)"},
    {"de", "🇩🇪 Deutsch (Deutschland)"},
    {"pt", "🇵🇹 Português (Portugal)"},
    {"pt-BR", "🇧🇷 Português (Brasil)"},
    {"it", "🇮🇹 Italiano (Italia)"},
    {"ru", "🇷🇺 Русский (Россия)"},
    {"ar", "🇸🇦 العربية (السعودية)"},
    {"ar-AE", "🇦🇪 العربية (الإمارات)"},
    {"bn", "🇧🇩 বাংলা (বাংলাদেশ)"},
    {"tr", "🇹🇷 Türkçe (Türkiye)"},
    {"vi", "🇻🇳 Tiếng Việt (Việt Nam)"},
    {"th", "🇹🇭 ไทย (ประเทศไทย)"},
    {"id", "🇮🇩 Bahasa Indonesia (Indonesia)"},
    {"ms", "🇲🇾 Bahasa Melayu (Malaysia)"},
    {"fil", "🇵🇭 Filipino (Pilipinas)"},
    {"ur", "🇵🇰 اردو (پاکستان)"},
    {"nl", "🇳🇱 Nederlands (Nederland)"},
    {"pl", "🇵🇱 Polski (Polska)"},
    {"uk", "🇺🇦 Українська (Україна)"},
    {"sv", "🇸🇪 Svenska (Sverige)"},
};

// The first-run guide's texts by key; the English texts are the translation keys.
const QHash<QString, QString>& onboarding()
{
    // Built on the first call; the English texts are marked with KELMAR_TEXT so the translation
    // checker requires them in every table.
    static const QHash<QString, QString> table = {
        {QStringLiteral("welcome"), KELMAR_TEXT("Welcome to Kelmar Clipboard")},
        {QStringLiteral("welcomeBody"), KELMAR_TEXT("Keep your clipboard history and find items again easily.")},
        {QStringLiteral("language"), KELMAR_TEXT("Language")},
        {QStringLiteral("capture"), KELMAR_TEXT("Save your clipboard")},
        {QStringLiteral("captureBody"),
         KELMAR_TEXT("When monitoring starts, copied text and images are saved on this computer. "
                     "Choose what to save in Settings.")},
        {QStringLiteral("setup"), KELMAR_TEXT("Permissions")},
        {QStringLiteral("copy"), KELMAR_TEXT("Copy items again")},
        {QStringLiteral("copyBody"),
         KELMAR_TEXT("Double-click a history item to copy it. Pin important items to keep them at the top.")},
        {QStringLiteral("menu"), KELMAR_TEXT("Use the system tray")},
        {QStringLiteral("menuBody"),
         KELMAR_TEXT("Open history, pause monitoring, or change the taskbar option from the system tray panel.")},
        {QStringLiteral("backup"), KELMAR_TEXT("Cloud Sync & Account Setup")},
        {QStringLiteral("backupBody"),
         KELMAR_TEXT("Connect your Kelmar Account and Google Drive, or finish setup and connect them later.")},
        {QStringLiteral("back"), KELMAR_TEXT("Back")},
        {QStringLiteral("next"), KELMAR_TEXT("Next")},
        {QStringLiteral("skip"), KELMAR_TEXT("Skip")},
        {QStringLiteral("finish"), KELMAR_TEXT("Get Started")},
        {QStringLiteral("step"), KELMAR_TEXT("Step")},
    };
    return table;
}

} // namespace

std::optional<ClipboardLanguage> ClipboardLanguage::fromRawValue(const QString& code)
{
    // A linear, exact, case-sensitive comparison, so "en-gb" or "en_GB" gives nothing.
    for (int i = 0; i < caseCount; ++i) {
        if (code == QLatin1String(languageRows[i].code))
            return ClipboardLanguage(static_cast<Case>(i));
    }
    return std::nullopt;
}

const std::array<ClipboardLanguage, ClipboardLanguage::caseCount>& ClipboardLanguage::allCases()
{
    // The pack expands from 0 to caseCount - 1, so allCases follows the row order of languageRows.
    static const auto cases = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<ClipboardLanguage, caseCount>{ClipboardLanguage(static_cast<Case>(I))...};
    }(std::make_index_sequence<caseCount>());
    return cases;
}

QString ClipboardLanguage::rawValue() const { return QString::fromLatin1(languageRows[value_].code); }

QString ClipboardLanguage::nativeName() const { return QString::fromUtf8(languageRows[value_].nativeName); }

QString ClipboardLanguage::text(const QString& key) const
{
    // An unknown key is used as its own English key, so an unmarked word is still looked up and
    // shown as written when no table has it. The language is this case's code, not the stored one.
    const QString english = onboarding().value(key, key);
    return ClipboardL10n::string(english, rawValue());
}

QString ClipboardLanguage::storedCode(const UserDefaults& defaults)
{
    return Settings::read(defaults, Settings::language);
}

QString ClipboardLanguage::storedCode() { return storedCode(UserDefaults::standard()); }

// A stored code outside the table, including an empty one, gives the english case.
ClipboardLanguage ClipboardLanguage::stored() { return fromRawValue(storedCode()).value_or(english); }

Qt::LayoutDirection ClipboardLanguage::layoutDirection(const QString& storedCode)
{
    // Only these three exact codes are right-to-left; the translation checker uses the same answer
    // to pick its right-to-left rules.
    const bool rightToLeft = storedCode == QLatin1String("ar") || storedCode == QLatin1String("ar-AE")
        || storedCode == QLatin1String("ur");
    return rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

// The code goes straight to QLocale, without the table check that onboardingLocale makes.
QLocale ClipboardLanguage::locale(const QString& storedCode) { return QLocale(storedCode); }

QLocale ClipboardLanguage::onboardingLocale(const QString& storedCode)
{
    const QString code = fromRawValue(storedCode).value_or(english).rawValue();
    // An unknown code falls back to "en", and "en" is made "en-US": "xx" gives en-US, and "fr"
    // stays "fr".
    return QLocale(code == QLatin1String("en") ? QStringLiteral("en-US") : code);
}

} // namespace kelmar
