/*
 * Turns English keys and runtime messages into the stored interface language. string opens the
 * language's bundle on every call and falls back to the key's English text. message goes through
 * one shared localizer built from the audit file. formatValues formats and isolates each value,
 * resolves plural choices from the numeric values, then fills the placeholders, falling back to
 * the English text. install hooks these lookups into the lower layers and Qt.
 */
#include "translations/clipboard_l10n.h"

#include "translations/clipboard_language.h"
#include "translations/clipboard_language_font.h"
#include "translations/clipboard_message_localizer.h"
#include "translations/clipboard_plural_forms.h"
#include "translations/clipboard_qt_translations.h"
#include "translations/isolated_runs.h"
#include "platform/localized_text.h"
#include "platform/resource_locator.h"

namespace kelmar {
namespace {

const ClipboardMessageLocalizer& sharedLocalizer()
{
    // Built once: the templates hold English formats only, so a change of language
    // needs no rebuild. A missing or malformed audit file gives no templates.
    static const ClipboardMessageLocalizer localizer = [] {
        const auto path = resourcePath(QStringLiteral("ClipboardLocalizationAudit.json"));
        const auto keys = path ? ClipboardMessageLocalizer::readAuditFile(*path) : std::nullopt;
        return ClipboardMessageLocalizer(keys.value_or(QStringList()));
    }();
    return localizer;
}

} // namespace

QString ClipboardL10nValue::formatted(const QString& language) const
{
    // A number is written by the language's QLocale, so 50000 becomes "50.000" in "de"; a text
    // value is returned unchanged.
    return number_ ? ClipboardLanguage::locale(language).toString(*number_) : text_;
}

std::optional<ClipboardLanguageBundle> ClipboardL10n::languageBundle(const QString& code,
                                                                     const std::optional<QString>& resources)
{
    return ClipboardLanguageBundle::open(code, resources);
}

QString ClipboardL10n::string(const QString& key, const std::optional<QString>& language,
                              const std::optional<QString>& resources)
{
    // The stored language is read and the bundle opened on each call, so a change of language
    // shows on the next call.
    const QString code = language ? *language : ClipboardLanguage::storedCode();
    const auto bundle = languageBundle(code, resources);
    return bundle ? bundle->localizedString(key, englishTextOf(key)) : englishTextOf(key);
}

QString ClipboardL10n::message(const QString& text)
{
    return sharedLocalizer().localize(text, ClipboardLanguage::storedCode());
}

QString ClipboardL10n::formatValues(const QString& key, const QList<ClipboardL10nValue>& values)
{
    const QString language = ClipboardLanguage::storedCode();
    QStringList arguments;
    QList<std::optional<qint64>> numbers;
    for (const ClipboardL10nValue& value : values) {
        // Each value is isolated before filling, so every inserted value gets its own isolates
        // rather than the whole sentence. numbers stays parallel to arguments, with nothing for
        // text values, so plural resolution sees each value at its own position.
        arguments.append(isolated(value.formatted(language), language));
        numbers.append(value.number());
    }
    const QString translated = ClipboardPluralForms::resolve(string(key, language), numbers, language);
    if (auto filled = ClipboardMessageLocalizer::interpolate(translated, arguments))
        return *filled;
    // The English text, with its own plural forms, when the translation cannot take the values.
    const QString english = ClipboardPluralForms::resolve(string(key, QStringLiteral("en")), numbers, QStringLiteral("en"));
    // When even the English format cannot take the values, the bare English text is returned
    // unfilled. The arguments stay isolated for the stored language in this fallback.
    return ClipboardMessageLocalizer::interpolate(english, arguments).value_or(englishTextOf(key));
}

QString ClipboardL10n::isolated(const QString& value, const QString& language)
{
    if (ClipboardLanguage::layoutDirection(language) != Qt::RightToLeft)
        return value;
    return IsolatedRuns::isolate(value);
}

void ClipboardL10n::install()
{
    // The callback passes only the key, so each lookup uses the language stored at that moment.
    installInterfaceTranslator([](const QString& englishKey) { return ClipboardL10n::string(englishKey); });
    ClipboardQtTranslations::followStoredLanguage();
    ClipboardLanguageFont::followStoredLanguage();
}

} // namespace kelmar
