/*
 * Builds and reads the one-line messages that a second start sends to the running instance.
 * encoded() checks the limits and appends each URL, percent-encoded, after a single space. parse()
 * checks the bytes, splits on single spaces, decodes each URL and checks it again with
 * isAbsoluteURL, so both sides accept the same messages.
 */
#include "platform/single_instance_message.h"

#include <QList>

namespace kelmar {
namespace {

constexpr char activateVerb[] = "activate";
constexpr char openVerb[] = "open";

bool isPrintableASCII(char c) { return c >= 0x21 && c <= 0x7E; }

// Percent-encodes every byte that is not printable ASCII, and "%" itself.
QByteArray transportEncoded(const QString& url)
{
    // Built once: every printable ASCII byte except "%". The space, control bytes, "%" and every
    // non-ASCII UTF-8 byte are therefore escaped, so "a:b c" travels as "a:b%20c".
    static const QByteArray keep = [] {
        QByteArray bytes;
        for (char c = 0x21; c <= 0x7E; ++c)
            if (c != '%')
                bytes.append(c);
        return bytes;
    }();
    return url.toUtf8().toPercentEncoding(keep);
}

std::optional<QString> transportDecoded(QByteArrayView token)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(token.toByteArray());
    // Only text that survives a round trip through UTF-8 unchanged is a URL we accept.
    const QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to replacement characters, so re-encoding gives different bytes and
    // the token is refused.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

} // namespace

bool SingleInstanceMessage::isAbsoluteURL(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Rejects text with no colon (-1) and text whose colon comes first (0), because the scheme
    // needs at least one letter.
    if (colon < 1)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (i == 0 ? !letter : !(letter || digit || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

std::optional<QByteArray> SingleInstanceMessage::encoded() const
{
    QByteArray line;
    if (verb == Verb::activate) {
        if (!urls.isEmpty())
            return std::nullopt;
        line = activateVerb;
    } else {
        if (urls.isEmpty() || urls.size() > maximumURLCount)
            return std::nullopt;
        line = openVerb;
        for (const QString& url : urls) {
            if (!isAbsoluteURL(url))
                return std::nullopt;
            line += ' ' + transportEncoded(url);
        }
    }
    line += '\n';
    if (line.size() > maximumLength)
        return std::nullopt;
    return line;
}

std::optional<SingleInstanceMessage> SingleInstanceMessage::parse(QByteArrayView line)
{
    // The line arrives without its newline, so at most 8191 bytes here matches the 8192 that
    // encoded() allows with the newline.
    if (line.isEmpty() || line.size() >= maximumLength)
        return std::nullopt;
    for (const char c : line)
        if (!isPrintableASCII(c) && c != ' ')
            return std::nullopt;

    // Exactly one space between the words: no empty word anywhere.
    const QList<QByteArray> words = line.toByteArray().split(' ');
    for (const QByteArray& word : words)
        if (word.isEmpty())
            return std::nullopt;

    if (words.first() == activateVerb)
        return words.size() == 1 ? std::optional(activate()) : std::nullopt;
    // words.size() - 1 is the URL count: "open" alone is refused, and so is "open" followed by
    // nine URLs.
    if (words.first() != openVerb || words.size() < 2 || words.size() - 1 > maximumURLCount)
        return std::nullopt;

    QStringList urls;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const auto url = transportDecoded(words.at(i));
        // Decoding can turn "%0A" back into a newline, so the decoded text is checked again for
        // control characters.
        if (!url || !isAbsoluteURL(*url))
            return std::nullopt;
        urls.append(*url);
    }
    return open(std::move(urls));
}

} // namespace kelmar
