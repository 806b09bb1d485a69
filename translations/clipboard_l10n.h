#pragma once

#include "translations/clipboard_language_bundle.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <type_traits>

namespace kelmar {

// How user-visible texts are written
// ==================================
// Every text the user reads is written in English in the code, and that English text
// is its translation key in every table resources/lproj/<code>.lproj/Localizable.strings.
// Texts are written as string literals inside one of these markers, so that the
// translation checker (tools/translation-checker, run by `ctest -L appearance`) finds
// them and makes sure every table translates them:
//
//   ClipboardL10n::string("Clipboard History")      translated now (translations/ and above)
//   localizedText("Copied image")                   translated now (platform/, history/)
//   ClipboardL10n::format("%lld items", count)      a label with values, translated now
//   KELMAR_TEXT("Recent")                           an English key, translated where it is
//                                                   shown (tables, view labels set later)
//   KELMAR_TEXT("Pinned|filter chip")               a key with a translator's context after
//                                                   "|": one English word in another role
//                                                   (platform/localized_text.h)
//   KELMAR_MESSAGE("Clipboard history cleared")     an English runtime message, shown later
//                                                   through ClipboardL10n::message
//   englishMessage("Saved %@ • %lld of %lld items", kindWord, count, limit)
//                                                   a runtime message composed from a format
//
// The literal may be wrapped in QStringLiteral(...) and split into adjacent literals.
// A call whose argument is not a literal (a variable) is not checked: mark the literal
// where it is written with KELMAR_TEXT instead.
//
// Runtime messages (ClipboardModel.message, the Drive, account, update and settings
// status texts) are kept in English and passed through ClipboardL10n::message just
// before they are shown. Each one is written with KELMAR_MESSAGE or englishMessage
// (platform/message_format.h), and its text or format is listed in the array "keys" of
// resources/ClipboardLocalizationAudit.json. Formats use the plain placeholders %@
// (text), %lld / %ld / %d / %llu / %lu / %u (whole numbers) and %f; a translation may
// reorder them with positional forms (%2$@, %1$lld) and must keep every one of them.
// A "%@" value that is a lower-case kind title ("text", "image", "word / rich text")
// is shown as the translated kind title, and one that is itself a runtime message (an
// error phrase such as "“id” is not a UUID") is translated in turn. A runtime message
// has no translator's context: it is recognised by the English it holds.
//
// Texts that come from data (the clipboard content, application names, language
// names, file names, dates, byte sizes) are shown as they are and are not marked.
//
// Whoever adds a text adds its translation to all 29 non-English tables in the same
// change; the checker fails on a missing key, a lost placeholder or an empty value.

// The value inserted into a translated label: texts as they are, whole numbers written
// the interface language's way.
class ClipboardL10nValue final {
public:
    ClipboardL10nValue(const QString& text) : text_(text) {}
    ClipboardL10nValue(const char* text) : text_(QString::fromUtf8(text)) {}
    template <std::integral T>
        requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    ClipboardL10nValue(T number) : number_(static_cast<qint64>(number))
    {
    }

    QString formatted(const QString& language) const;
    // The whole number, when the value is one (it picks the plural forms).
    std::optional<qint64> number() const { return number_; }

private:
    QString text_;
    std::optional<qint64> number_;
};

// Turns English interface texts and runtime messages into the interface language.
class ClipboardL10n final {
public:
    ClipboardL10n() = delete;

    // The translation folder of a language code inside a resources folder (the
    // program's own when none is given); nothing when there is no such folder. The code
    // is not checked against the language list.
    static std::optional<ClipboardLanguageBundle> languageBundle(const QString& code,
                                                                 const std::optional<QString>& resources = std::nullopt);

    // The translation of an English key into the language (the stored interface
    // language, read anew on every call, when none is given); the English text (the key
    // without its context) when the language has no folder or its table has no entry.
    static QString string(const QString& key, const std::optional<QString>& language = std::nullopt,
                          const std::optional<QString>& resources = std::nullopt);

    // A runtime message composed in English, re-localised into the stored interface
    // language just before it is shown (see ClipboardMessageLocalizer); the message
    // unchanged when nothing applies.
    static QString message(const QString& text);

    // A label with values: the translation of the key in the stored interface language
    // with its plural choices resolved by the counted values (clipboard_plural_forms.h)
    // and its placeholders filled, each value isolated in a right-to-left language; the
    // English text filled when the translation cannot take the values.
    template <typename... Values>
    static QString format(const QString& key, const Values&... values)
    {
        return formatValues(key, {ClipboardL10nValue(values)...});
    }
    static QString formatValues(const QString& key, const QList<ClipboardL10nValue>& values);

    // A value as it is inserted into a text of the language: wrapped in U+2068 FIRST
    // STRONG ISOLATE … U+2069 POP DIRECTIONAL ISOLATE in a right-to-left language, so
    // that a path, an address or an English sentence keeps its own order; as it is in
    // any other language.
    static QString isolated(const QString& value, const QString& language);

    // Makes localizedText() of the lower layers, and Qt's own texts, answer in the stored
    // interface language, and the interface font draw its letters (clipboard_language_font.h),
    // now and after every change of it. Called once at start-up,
    // after the application object is made.
    static void install();
};

} // namespace kelmar
