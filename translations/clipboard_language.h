#pragma once

#include "platform/settings_registry.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace kelmar {

class UserDefaults;

// The 30 interface languages. The raw value is the language code: the value stored
// under "clipboard.language" and the name of the language's translation folder.
// The interface language is always the stored choice ("en" when none is stored);
// the system's preferred languages play no part.
class ClipboardLanguage final {
public:
    // In picker order.
    enum Case {
        english, englishUK, nepali, hindi, japanese, korean, chinese, traditionalChinese,
        spanish, spanishMexico, french, german, portuguese, portugueseBrazil, italian,
        russian, arabic, arabicUAE, bengali, turkish, vietnamese, thai, indonesian, malay,
        filipino, urdu, dutch, polish, ukrainian, swedish,
    };
    static constexpr int caseCount = 30;

    constexpr ClipboardLanguage(Case value) : value_(value) {}

    // Exact, case-sensitive match against the 30 codes; nothing for any other text.
    static std::optional<ClipboardLanguage> fromRawValue(const QString& code);
    // All languages in picker order.
    static const std::array<ClipboardLanguage, caseCount>& allCases();

    Case value() const { return value_; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The picker label: flag, the language's own name and its country as the language
    // names it ("Deutsch (Deutschland)"); shown as it stands, never translated.
    QString nativeName() const;
    // The first-run guide's text for a key ("welcome", "next", ...) in this language:
    // the key's English text (the key itself when it is not one of the guide's keys)
    // looked up in this language's translation table.
    QString text(const QString& key) const;

    bool operator==(const ClipboardLanguage&) const = default;

    // The stored interface-language code as it stands ("en" when none is stored).
    static QString storedCode(const UserDefaults& defaults);
    static QString storedCode();
    // The stored code read as a language; unknown codes read as English.
    static ClipboardLanguage stored();

    // Right to left exactly for the stored codes "ar", "ar-AE" and "ur" (whole,
    // case-sensitive match).
    static Qt::LayoutDirection layoutDirection(const QString& storedCode);
    // The locale the windows use: the stored code as it stands.
    static QLocale locale(const QString& storedCode);
    // The first-run guide's locale: the code read as a language (unknown codes read as
    // "en"), with "en-US" in place of "en".
    static QLocale onboardingLocale(const QString& storedCode);

private:
    Case value_;
};

// The user-defaults key of the stored language code.

} // namespace kelmar
