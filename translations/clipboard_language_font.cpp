/*
 * Makes the application's font draw the stored interface language's letters from one font.
 * `letters` reads the language's exemplar letters from ICU, and `families` checks whether the
 * desktop font has all of them. When it does not, `families` lays those letters out to see which
 * fonts Qt draws them from. If that is more than one font, it asks fontconfig (through
 * `familyCovering`) for a family that covers the language and adds it to the list. Results are
 * cached per language and desktop font. `apply` sets the application font from the desktop font
 * captured on its first call, and `followStoredLanguage` re-applies it whenever the stored code
 * changes.
 */
#include "translations/clipboard_language_font.h"

#include "translations/clipboard_language.h"
#include "platform/log_categories.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <fontconfig/fontconfig.h>
#include <unicode/ulocdata.h>
#include <unicode/uset.h>

#include <memory>
#include <utility>

namespace kelmar {
namespace {

// The tag fontconfig knows the language by: its languages are named without a script or
// country, but Chinese, whose two scripts fontconfig tells apart by country.
QByteArray fontconfigLanguage(const QString& code)
{
    // Chinese keeps its script as a fontconfig country tag; every other code keeps only the part
    // before its first hyphen, lower-cased, so "pt-BR" gives "pt" and "ar-AE" gives "ar".
    if (code == QLatin1String("zh-Hans"))
        return QByteArrayLiteral("zh-cn");
    if (code == QLatin1String("zh-Hant"))
        return QByteArrayLiteral("zh-tw");
    return code.section(QLatin1Char('-'), 0, 0).toLower().toLatin1();
}

// A font with no FC_LANG entry counts as not covering; a font listing the language under another
// country ("pt-br" for "pt") still counts.
bool coversLanguage(FcPattern* font, const QByteArray& language)
{
    FcLangSet* languages = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch)
        return false;
    const FcLangResult covered = FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language.constData()));
    return covered == FcLangEqual || covered == FcLangDifferentTerritory;
}

// The language last applied.
QString& appliedLanguage()
{
    // Shared by `apply` and the change handler registered in `followStoredLanguage`; empty until
    // the first `apply`.
    static QString code;
    return code;
}

} // namespace

QString ClipboardLanguageFont::letters(const QString& languageCode)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU locale ids use underscores ("pt-BR" becomes "pt_BR"); any failure gives an empty string,
    // and `families` then keeps the desktop families unchanged.
    const QByteArray locale = QString(languageCode).replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
    std::unique_ptr<ULocaleData, decltype(&ulocdata_close)> data(ulocdata_open(locale.constData(), &status), &ulocdata_close);
    if (U_FAILURE(status))
        return {};
    std::unique_ptr<USet, decltype(&uset_close)> set(
        ulocdata_getExemplarSet(data.get(), nullptr, 0, ULOCDATA_ES_STANDARD, &status), &uset_close);
    if (U_FAILURE(status))
        return {};
    QString letters;
    // The set's items are either code-point ranges or strings; only ranges are walked.
    for (int32_t item = 0; item < uset_getItemCount(set.get()); ++item) {
        UChar32 first = 0;
        UChar32 last = 0;
        UErrorCode itemStatus = U_ZERO_ERROR;
        // A string of several characters (a digraph) adds nothing its characters do not.
        if (uset_getItem(set.get(), item, &first, &last, nullptr, 0, &itemStatus) != 0)
            continue;
        for (UChar32 c = first; c <= last; ++c) {
            // Only letters are kept, so digits and punctuation listed in the set never make the
            // desktop font look incomplete.
            if (QChar::isLetter(static_cast<char32_t>(c)))
                letters += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        }
    }
    return letters;
}

std::optional<QString> ClipboardLanguageFont::familyCovering(const QString& languageCode)
{
    const QByteArray language = fontconfigLanguage(languageCode);
    // The pattern is "sans-serif" with the language's tag, filled with configuration and default
    // values, so that FcFontSort (untrimmed) returns every font in fontconfig's order of
    // preference for it.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")), &FcPatternDestroy);
    std::unique_ptr<FcLangSet, decltype(&FcLangSetDestroy)> languages(FcLangSetCreate(), &FcLangSetDestroy);
    if (!pattern || !languages)
        return std::nullopt;
    FcLangSetAdd(languages.get(), reinterpret_cast<const FcChar8*>(language.constData()));
    FcPatternAddLangSet(pattern.get(), FC_LANG, languages.get());
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result),
                                                                    &FcFontSetDestroy);
    if (!sorted)
        return std::nullopt;
    // The first sorted font that both covers the language and names a family wins; only its first
    // family name is returned.
    for (int i = 0; i < sorted->nfont; ++i) {
        FcChar8* family = nullptr;
        if (coversLanguage(sorted->fonts[i], language)
            && FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            return QString::fromUtf8(reinterpret_cast<const char*>(family));
    }
    return std::nullopt;
}

QStringList ClipboardLanguageFont::families(const QString& languageCode, const QFont& desktopFont)
{
    // `families()` can be empty when the font was given a single family, so the single family
    // stands in.
    QStringList desktop = desktopFont.families();
    if (desktop.isEmpty())
        desktop << desktopFont.family();
    // Keyed by language and `QFont::key()`, so another desktop font or size gets its own entry.
    // Each pair is worked out once per run.
    static QHash<QString, QStringList> chosen; // by language and desktop font
    const QString key = languageCode + QLatin1Char('\n') + desktopFont.key();
    if (const auto known = chosen.constFind(key); known != chosen.constEnd())
        return *known;

    QStringList families = desktop;
    const QString shown = letters(languageCode);
    const QRawFont own = QRawFont::fromFont(desktopFont);
    qsizetype owned = 0;
    // Counts how many of the language's letters the desktop font draws by itself.
    for (const char32_t c : shown.toUcs4())
        owned += own.supportsCharacter(c) ? 1 : 0;
    // The layout only runs when the letters are known and some are missing; otherwise the desktop
    // families stand as they are.
    if (!shown.isEmpty() && owned < shown.toUcs4().size()) {
        // The fonts Qt takes the letters from.
        QTextLayout layout(shown, desktopFont);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // One very wide line keeps every letter on it, so `glyphRuns()` covers all of them.
        line.setLineWidth(1e7);
        layout.endLayout();
        QSet<QString> drawnFrom;
        for (const QGlyphRun& run : line.glyphRuns())
            drawnFrom.insert(run.rawFont().familyName());
        // When Qt already draws every letter from a single font, nothing is added.
        if (drawnFrom.size() > 1) {
            if (const auto covering = familyCovering(languageCode)) {
                families.removeAll(*covering);
                // Removing the family first keeps it from being listed twice. If the desktop font
                // has some letters (owned > 0), the covering family goes first; if it has none, it
                // goes second, after the desktop's first family.
                families.insert(owned > 0 ? 0 : 1, *covering);
                qCInfo(lcTranslations).noquote() << "The letters of" << languageCode << "come from"
                                                 << QStringList(drawnFrom.cbegin(), drawnFrom.cend()).join(u", ")
                                                 << "; the interface takes them from" << *covering;
            }
        }
    }
    chosen.insert(key, families);
    return families;
}

void ClipboardLanguageFont::apply(const QString& languageCode)
{
    // Recorded even without a GUI application, so the change handler compares against the latest
    // request.
    appliedLanguage() = languageCode;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Captured on the first `apply` that has a GUI application, before any `setFont`. Every later
    // language starts from this font, not from the previous language's font.
    static const QFont desktop = QGuiApplication::font(); // before any language changed it
    QFont font = desktop;
    font.setFamilies(families(languageCode, desktop));
    // The font is only set when it differs from the current application font.
    if (font != QGuiApplication::font())
        QGuiApplication::setFont(font);
}

void ClipboardLanguageFont::followStoredLanguage()
{
    // The stored code is applied on every call; `std::exchange` lets only the first call register
    // the handler.
    apply(ClipboardLanguage::storedCode());
    static bool following = false;
    if (std::exchange(following, true))
        return;
    // The handler lives as long as the application object and re-applies only when the stored code
    // differs from the one last applied.
    Settings::onChange(UserDefaults::standard(), Settings::language, QCoreApplication::instance(), [] {
        if (const QString code = ClipboardLanguage::storedCode(); code != appliedLanguage())
            apply(code);
    });
}

} // namespace kelmar
