/*
 * Extracts readable text from HTML bytes without building a tree. decodedHtml picks UTF-16 or
 * UTF-8 from the first two bytes. HtmlTextWriter then walks the characters once, dispatching to
 * markup, character references or plain text. White space, line breaks and table tabs are not
 * written at once: they are collected as pending state and emitted by writePending only before the
 * next visible character, so no separator appears at the start, and the final trimmed() removes
 * any left at the end. Output stops once the length limit is reached, and a surrogate pair is
 * never split.
 */
#include "history/html_plain_text.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace kelmar {
namespace {

// The character names of HTML that ordinary text uses: Latin-1, typography, arrows.
const QHash<QString, char32_t>& htmlCharacterNames()
{
    // Built once on first use and shared by every later call.
    static const QHash<QString, char32_t> names = [] {
        // U+00A0 to U+00FF in order.
        static constexpr std::array<const char*, 96> latin1 = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
            "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
            "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
            "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
            "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
            "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
            "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
            "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
        static constexpr std::pair<const char*, char32_t> others[] = {
            {"quot", 0x22},     {"amp", 0x26},      {"apos", 0x27},     {"lt", 0x3C},       {"gt", 0x3E},
            {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},  {"Yuml", 0x178},
            {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"ensp", 0x2002},   {"emsp", 0x2003},
            {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},
            {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
            {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},
            {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},
            {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC},   {"trade", 0x2122},  {"larr", 0x2190},
            {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},   {"harr", 0x2194},   {"minus", 0x2212},
            {"infin", 0x221E},  {"ne", 0x2260},     {"le", 0x2264},     {"ge", 0x2265},
        };
        QHash<QString, char32_t> table;
        for (std::size_t i = 0; i < latin1.size(); ++i)
            table.insert(QString::fromLatin1(latin1[i]), char32_t(0xA0 + i));
        for (const auto& [name, character] : others)
            table.insert(QString::fromLatin1(name), character);
        return table;
    }();
    return names;
}

// Names that pages still write without the closing semicolon.
bool isLegacyCharacterName(QStringView name)
{
    return name == u"amp" || name == u"lt" || name == u"gt" || name == u"quot" || name == u"nbsp";
}

// Elements whose content is no text of the document.
bool isHiddenElement(QStringView name)
{
    return name == u"script" || name == u"style" || name == u"title" || name == u"template";
}

// Elements whose white space is kept as written.
bool isPreformattedElement(QStringView name)
{
    return name == u"pre" || name == u"textarea" || name == u"listing";
}

// Line feeds an element's start and end stand for: 2 for a paragraph, 1 for another
// block, 0 for an element inside a line.
int lineBreaksAround(QStringView name)
{
    if (name == u"p")
        return 2;
    static constexpr std::array<const char16_t*, 44> blocks = {
        u"address", u"article", u"aside",  u"blockquote", u"body",   u"caption",  u"center", u"dd",
        u"details", u"dialog",  u"dir",    u"div",        u"dl",     u"dt",       u"fieldset", u"figcaption",
        u"figure",  u"footer",  u"form",   u"h1",         u"h2",     u"h3",       u"h4",     u"h5",
        u"h6",      u"header",  u"hgroup", u"hr",         u"html",   u"legend",   u"li",     u"listing",
        u"main",    u"menu",    u"nav",    u"ol",         u"pre",    u"section",  u"summary", u"table",
        u"textarea", u"tr",     u"ul",     u"option"};
    return std::find(blocks.begin(), blocks.end(), name) != blocks.end() ? 1 : 0;
}

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

// The value of a digit in base 10 or 16; -1 for any other character.
int digitValue(QChar c, int base)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (base == 16 && c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

QString decodedHtml(QByteArrayView html)
{
    if (html.size() >= 2) {
        const auto first = static_cast<unsigned char>(html[0]);
        const auto second = static_cast<unsigned char>(html[1]);
        // The decoders drop a leading byte-order mark.
        if ((first == 0xFF && second == 0xFE) || (first != 0 && second == 0))
            return QStringDecoder(QStringDecoder::Utf16LE).decode(html);
        // The mirror case: a zero first byte with a non-zero second is read as big-endian.
        if ((first == 0xFE && second == 0xFF) || (first == 0 && second != 0))
            return QStringDecoder(QStringDecoder::Utf16BE).decode(html);
    }
    // Anything else, including input shorter than two bytes, is read as UTF-8.
    return QStringDecoder(QStringDecoder::Utf8).decode(html);
}

// Builds the text in one pass over the decoded HTML.
class HtmlTextWriter final {
public:
    // A negative limit is clamped to 0, which yields an empty result.
    HtmlTextWriter(const QString& html, qsizetype maximumLength) : in_(html), maximum_(std::max<qsizetype>(maximumLength, 0))
    {
        out_.reserve(std::min(in_.size(), maximum_));
    }

    QString run()
    {
        // The loop also stops once full_ is set, so the rest of a large document is not scanned.
        while (at_ < in_.size() && !full_) {
            const QChar c = in_[at_];
            if (c == u'<')
                markup();
            else if (c == u'&')
                characterReference();
            else
                textOfInput();
        }
        // trimmed() removes leading line feeds that preformatted text may have written directly.
        return out_.trimmed();
    }

private:
    // The next character of the input as text; half a surrogate pair is no character.
    void textOfInput()
    {
        const QChar c = in_[at_++];
        if (c.isHighSurrogate() && at_ < in_.size() && in_[at_].isLowSurrogate()) {
            text(c);
            text(in_[at_++]);
        } else if (c.isSurrogate()) {
            text(QChar(QChar::ReplacementCharacter));
        } else {
            text(c);
        }
    }

    // One character of text as the document shows it.
    void text(QChar c)
    {
        // Outside preformatted content, every run of white space collapses to one pending space.
        if (preformatted_ == 0 && isHtmlSpace(c)) {
            pendingSpace_ = true;
            return;
        }
        // A no-break space is not HTML white space, so it is written as an ordinary space that is
        // never collapsed.
        if (c == QChar(0xA0))
            c = u' ';
        else if (c == u'\r' && preformatted_ > 0)
            return; // "\r\n" is one line feed
        // Only the first character after a preformatted start tag is tested. Because \r returned
        // earlier, "\r\n" there is skipped as a whole.
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (c == u'\n')
                return;
        }
        writePending();
        write(c);
    }

    void writePending()
    {
        // Nothing pending is written before the first character, so the text never starts with a
        // separator.
        if (out_.isEmpty()) {
            pendingBreaks_ = 0;
            pendingSpace_ = pendingTab_ = false;
            return;
        }
        if (pendingBreaks_ > 0) {
            // Line feeds already written (by preformatted text) count.
            while (out_.endsWith(u' ') || out_.endsWith(u'\t'))
                out_.chop(1);
            int written = 0;
            // Counts trailing line feeds already present, up to the number wanted. Example: 2
            // pending breaks after "abc\n" add just one more.
            while (written < pendingBreaks_ && out_.size() > written && out_[out_.size() - 1 - written] == u'\n')
                ++written;
            for (int i = written; i < pendingBreaks_; ++i)
                write(u'\n');
        }
        // A table tab wins over a space, and a space is dropped after a line break or tab.
        if (pendingTab_)
            write(u'\t');
        else if (pendingSpace_ && pendingBreaks_ == 0 && !out_.endsWith(u'\n') && !out_.endsWith(u'\t'))
            write(u' ');
        pendingBreaks_ = 0;
        pendingSpace_ = pendingTab_ = false;
    }

    void write(QChar c)
    {
        // Never half a surrogate pair at the end.
        if (full_ || out_.size() >= maximum_ || (c.isHighSurrogate() && out_.size() + 1 >= maximum_)) {
            full_ = true;
            return;
        }
        out_.append(c);
    }

    void characterReference()
    {
        const qsizetype start = at_;
        ++at_;
        if (at_ < in_.size() && in_[at_] == u'#') {
            ++at_;
            const bool hexadecimal = at_ < in_.size() && (in_[at_] == u'x' || in_[at_] == u'X');
            if (hexadecimal)
                ++at_;
            char32_t value = 0;
            qsizetype digits = 0;
            // digitValue returns -1 for the first non-digit, which ends the loop.
            for (int digit; at_ < in_.size() && (digit = digitValue(in_[at_], hexadecimal ? 16 : 10)) >= 0;
                 ++at_, ++digits) {
                // Beyond Unicode stays beyond it, however many digits follow.
                value = std::min<char32_t>(value * (hexadecimal ? 16 : 10) + char32_t(digit), 0x110000);
            }
            if (digits == 0) {
                // With "&#" and no digits, only the ampersand is consumed and written, and "#" is
                // read next as ordinary text.
                at_ = start + 1;
                text(u'&');
                return;
            }
            // The semicolon is optional for numeric references.
            if (at_ < in_.size() && in_[at_] == u';')
                ++at_;
            // Zero, values beyond Unicode and lone surrogate code points all become U+FFFD.
            if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                value = 0xFFFD;
            textCharacter(value);
            return;
        }
        qsizetype end = at_;
        // The name is the whole alphanumeric run, capped at 32 characters. Example: "&ampx;" looks
        // up "ampx", fails, and is left as text.
        while (end < in_.size() && end - at_ < 32 && isAsciiAlphanumeric(in_[end]))
            ++end;
        const QStringView name = QStringView(in_).mid(at_, end - at_);
        const bool closed = end < in_.size() && in_[end] == u';';
        const auto found = htmlCharacterNames().constFind(name.toString());
        // Without a semicolon, only the legacy names are accepted. Example: "&amp" gives "&", but
        // "&copy" stays as written.
        if (!name.isEmpty() && found != htmlCharacterNames().constEnd() && (closed || isLegacyCharacterName(name))) {
            at_ = closed ? end + 1 : end;
            textCharacter(*found);
            return;
        }
        // at_ is already past the ampersand, so the name is read again as ordinary text.
        text(u'&');
    }

    void textCharacter(char32_t value)
    {
        const char32_t units[] = {value};
        // A code point above U+FFFF becomes two UTF-16 units. Anything else goes through text(),
        // so a reference such as "&#32;" still collapses like white space.
        const QString character = QString::fromUcs4(units, 1);
        if (character.size() == 2) {
            // Both halves or neither.
            writePending();
            // The pair is written whole or not at all, and stopping here ends the run.
            if (out_.size() + 2 > maximum_) {
                full_ = true;
                return;
            }
            out_.append(character);
            return;
        }
        text(character.front());
    }

    void markup()
    {
        const QStringView rest = QStringView(in_).mid(at_);
        if (rest.startsWith(u"<!--")) {
            // An unclosed comment swallows the rest of the input.
            const qsizetype end = in_.indexOf(QLatin1String("-->"), at_ + 2);
            at_ = end < 0 ? in_.size() : end + 3;
            return;
        }
        // Declarations, processing instructions and "</" not followed by a letter are dropped up
        // to the next ">".
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?") ||
            (rest.startsWith(u"</") && !(rest.size() > 2 && isAsciiLetter(rest[2])))) {
            const qsizetype end = in_.indexOf(u'>', at_);
            at_ = end < 0 ? in_.size() : end + 1;
            return;
        }
        const bool closing = rest.startsWith(u"</");
        const qsizetype nameStart = at_ + (closing ? 2 : 1);
        // A "<" that does not begin a tag name is kept as literal text.
        if (nameStart >= in_.size() || !isAsciiLetter(in_[nameStart])) {
            ++at_;
            text(u'<');
            return;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < in_.size() && (isAsciiAlphanumeric(in_[nameEnd]) || in_[nameEnd] == u'-' || in_[nameEnd] == u':'))
            ++nameEnd;
        // Names are lower-cased so the element checks match any case.
        const QString name = QStringView(in_).mid(nameStart, nameEnd - nameStart).toString().toLower();
        at_ = nameEnd;
        skipAttributes();
        element(name, closing);
    }

    // To the end of the tag; a ">" inside a quoted value does not end it.
    void skipAttributes()
    {
        while (at_ < in_.size()) {
            const QChar c = in_[at_++];
            if (c == u'>')
                return;
            if (c != u'=')
                continue;
            while (at_ < in_.size() && isHtmlSpace(in_[at_]))
                ++at_;
            // Only a value right after "=" is treated as quoted, so a ">" inside it is passed
            // over.
            if (at_ < in_.size() && (in_[at_] == u'"' || in_[at_] == u'\'')) {
                const qsizetype end = in_.indexOf(in_[at_], at_ + 1);
                at_ = end < 0 ? in_.size() : end + 1;
            }
        }
    }

    void element(const QString& name, bool closing)
    {
        // Only a start tag triggers skipping. A stray end tag of a hidden element falls through as
        // an ordinary element.
        if (!closing && isHiddenElement(name)) {
            skipToEndTag(name);
            return;
        }
        if (name == u"br") {
            // Each br adds a break, so two in a row give two line feeds. Block elements below
            // instead take the maximum.
            ++pendingBreaks_;
            return;
        }
        if (isPreformattedElement(name)) {
            if (closing)
                preformatted_ = std::max(0, preformatted_ - 1);
            else
                ++preformatted_;
            // A line feed right after the start tag is not part of the content.
            skipLineFeed_ = !closing;
        }
        if (name == u"tr")
            rowCells_ = 0;
        if (!closing && (name == u"td" || name == u"th")) {
            // Every cell after the first in a row is preceded by a tab, and "tr" resets the count.
            if (rowCells_++ > 0)
                pendingTab_ = true;
        }
        // Applies to both start and end tags. Example: "</p>" followed by text asks for two line
        // feeds.
        pendingBreaks_ = std::max(pendingBreaks_, lineBreaksAround(name));
    }

    // Past "</name" followed by white space, "/" or ">", up to that tag's end.
    void skipToEndTag(const QString& name)
    {
        const QString endTag = QStringLiteral("</") + name;
        for (qsizetype from = at_;;) {
            const qsizetype found = in_.indexOf(endTag, from, Qt::CaseInsensitive);
            if (found < 0) {
                // With no end tag, the whole rest of the input is hidden.
                at_ = in_.size();
                return;
            }
            const qsizetype after = found + endTag.size();
            // The character after the name must end it. Example: "</scripts" is passed over, and
            // the search resumes one character later.
            if (after >= in_.size() || isHtmlSpace(in_[after]) || in_[after] == u'/' || in_[after] == u'>') {
                const qsizetype end = in_.indexOf(u'>', after);
                at_ = end < 0 ? in_.size() : end + 1;
                return;
            }
            from = found + 1;
        }
    }

    // A reference to the caller's decoded string, which must outlive the writer, as the local in
    // htmlPlainText does.
    const QString& in_;
    const qsizetype maximum_;
    QString out_;
    qsizetype at_ = 0;
    bool full_ = false;
    int pendingBreaks_ = 0;
    bool pendingSpace_ = false;
    bool pendingTab_ = false;
    bool skipLineFeed_ = false;
    int preformatted_ = 0;
    int rowCells_ = 0;
};

} // namespace

QString htmlPlainText(QByteArrayView html, qsizetype maximumLength)
{
    const QString decoded = decodedHtml(html);
    return HtmlTextWriter(decoded, maximumLength).run();
}

} // namespace kelmar
