#pragma once

#include <QString>

#include <optional>

namespace kelmar {

// Qt's own texts (the file and colour choosers, the standard buttons, the context menus
// of text fields, the names of keys in shortcuts) in the interface language. They come
// from Qt's translations as Debian installs them (qt6-translations-l10n); a language Qt
// has no translation for keeps Qt's English.
class ClipboardQtTranslations final {
public:
    ClipboardQtTranslations() = delete;

    // The name of Qt's catalogue for an interface language ("qt_de", "qt_pt_PT",
    // "qt_zh_CN"); nothing for English, which Qt is written in, and for a code that is
    // not one of the interface languages.
    static std::optional<QString> catalogue(const QString& languageCode);

    // Puts Qt's translation for the language in place of the one before, from the given
    // folder (Qt's translations folder when none is given), and lays Qt's own windows
    // out in the language's direction. False when the language has no catalogue there
    // (Qt then speaks English).
    static bool apply(const QString& languageCode, const std::optional<QString>& folder = std::nullopt);

    // Applies the stored interface language now and again whenever it changes.
    static void followStoredLanguage();
};

} // namespace kelmar
