#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar {

// The interface font for the chosen language. The desktop's font and the fonts Qt falls
// back to are chosen by script, not by language: for Urdu, Qt takes the font that covers
// Arabic (DejaVu Sans), which lacks ہ and ے, and draws those from another font. A word
// drawn from two fonts loses the joins between its letters ("ہسٹری" shows as a circle
// and "سٹری"). So when the language's own letters would come from more than one font,
// the font that fontconfig names for the language (sans-serif with the language's tag)
// joins the interface font's families, and all the language's letters come from it:
//  - first, when the desktop's font has some of those letters itself;
//  - second, when it has none of them, so that the desktop's font keeps its metrics and
//    still draws Latin text and digits.
class ClipboardLanguageFont final {
public:
    ClipboardLanguageFont() = delete;

    // The language's letters as its locale lists them (ICU's exemplar characters).
    static QString letters(const QString& languageCode);

    // The family fontconfig names for the language: the first sans-serif font it sorts
    // that covers the language; nothing when none does.
    static std::optional<QString> familyCovering(const QString& languageCode);

    // The families of the interface font in the language, the desktop's font given.
    static QStringList families(const QString& languageCode, const QFont& desktopFont);

    // Makes the application's font the desktop's font in the language (for every window),
    // now and whenever the stored language changes.
    static void apply(const QString& languageCode);
    static void followStoredLanguage();
};

} // namespace kelmar
