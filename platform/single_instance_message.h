#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar {

// What a second start of the program asks of the instance already running, sent as one
// short line of printable ASCII over the per-user socket:
//   "activate"                     bring the running instance forward
//   "open <url> [<url> ...]"       hand it URLs (a browser sign-in callback)
// URLs travel percent-encoded (every byte outside printable ASCII, the space and "%"
// itself), so they arrive exactly as they were written, letter case included.
struct SingleInstanceMessage final {
    enum class Verb { activate, open };

    // The longest line accepted, the newline included.
    static constexpr qsizetype maximumLength = 8192;
    // The most URLs one message carries.
    static constexpr qsizetype maximumURLCount = 8;

    Verb verb = Verb::activate;
    // Absolute URLs as written (a scheme, then ":"), only for open.
    QStringList urls;

    static SingleInstanceMessage activate() { return {}; }
    static SingleInstanceMessage open(QStringList urls) { return {Verb::open, std::move(urls)}; }

    // The line with its newline; nothing when the message breaks the rules above (no URL,
    // too many, one without a scheme or with a control character, or too long).
    std::optional<QByteArray> encoded() const;

    // Reads one line without its newline; nothing unless it is exactly a well-formed message.
    static std::optional<SingleInstanceMessage> parse(QByteArrayView line);

    // A text that starts with a scheme ("letter, then letters, digits, '+', '-' or '.'",
    // then ":") and holds no control character.
    static bool isAbsoluteURL(const QString& text);

    bool operator==(const SingleInstanceMessage&) const = default;
};

} // namespace kelmar
