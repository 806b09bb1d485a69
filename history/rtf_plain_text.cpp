#include "history/rtf_plain_text.h"

#include "platform/ascii_characters.h"

#include <algorithm>

#include <cerrno>
#include <iconv.h>

#include <string_view>
#include <vector>

namespace kelmar {
namespace {

// Destinations whose text is not part of the document.
bool isSkippedDestination(std::string_view word)
{
    // Matched by exact name. A listed destination sets skipping in the current group state, which
    // the group's closing brace replaces with the saved outer state, so skipping ends with that
    // group.
    static const std::string_view skipped[] = {
        "fonttbl",     "colortbl",    "stylesheet", "info",      "pict",      "listtable", "listoverridetable",
        "revtbl",      "rsidtbl",     "filetbl",    "generator", "themedata", "datastore", "colorschememapping",
        "latentstyles", "header",     "headerl",    "headerr",   "headerf",   "footer",    "footerl",
        "footerr",     "footerf",     "footnote",   "fldinst",   "nonshppict", "objdata",  "objclass",
        "xmlnsdecls",  "pgdsctbl",    "ftnsep",     "ftnsepc",   "ftncn",     "aftnsep",   "aftnsepc",
        "aftncn",      "template",    "userprops",  "docvar",    "xe",        "tc",        "bkmkstart",
        "bkmkend",     "shpinst",     "expandedcolortbl",
    };
    for (const std::string_view name : skipped)
        if (word == name)
            return true;
    return false;
}

// Characters that a control word stands for.
std::optional<QString> characterWord(std::string_view word)
{
    struct Entry {
        std::string_view word;
        char16_t character;
    };
    // Each word stands for a single UTF-16 character. Breaks between paragraphs, rows, sections
    // and pages become line feeds and cells become tabs, so a table reads as tab-separated lines.
    static const Entry table[] = {
        {"par", u'\n'},       {"line", u'\n'},      {"row", u'\n'},       {"sect", u'\n'},
        {"page", u'\n'},      {"softline", u'\n'},  {"nestrow", u'\n'},   {"tab", u'\t'},
        {"cell", u'\t'},      {"nestcell", u'\t'},  {"emdash", u'\u2014'}, {"endash", u'\u2013'},
        {"bullet", u'\u2022'}, {"lquote", u'\u2018'}, {"rquote", u'\u2019'}, {"ldblquote", u'\u201C'},
        {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'}, {"enspace", u'\u2002'}, {"qmspace", u'\u2005'},
        {"zwj", u'\u200D'},   {"zwnj", u'\u200C'},  {"zwbo", u'\u200B'},  {"ltrmark", u'\u200E'},
        {"rtlmark", u'\u200F'},
    };
    for (const Entry& entry : table)
        if (word == entry.word)
            return QString(QChar(entry.character));
    return std::nullopt;
}

// Decodes runs of bytes in a Windows or Mac code page through iconv.
class CodePageDecoder final {
public:
    ~CodePageDecoder() { close(); }

    // Setting the same page keeps the open converter. A different page closes it and clears
    // triedOpen_, so the next non-ASCII run opens a converter for the new page.
    void setCodePage(int codePage)
    {
        if (codePage == codePage_)
            return;
        close();
        codePage_ = codePage;
    }

    // A run with no byte at or above 0x80 skips iconv entirely. When no converter can be opened,
    // the bytes are read as Latin-1, so each byte still yields one character.
    QString decode(const QByteArray& bytes)
    {
        bool ascii = true;
        for (const char byte : bytes)
            if (static_cast<unsigned char>(byte) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii)
            return QString::fromLatin1(bytes);
        if (!open())
            return QString::fromLatin1(bytes);

        // Resets the converter's shift state so that a stateful encoding does not carry over from
        // an earlier run.
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        QByteArray output;
        // Four output bytes per input byte, plus slack. If that still fills up, iconv fails with
        // E2BIG and the loop keeps what was converted and goes on with the rest.
        std::vector<char> buffer(static_cast<size_t>(bytes.size()) * 4 + 16);
        char* input = const_cast<char*>(bytes.constData());
        size_t inputLeft = static_cast<size_t>(bytes.size());
        while (inputLeft > 0) {
            char* out = buffer.data();
            size_t outLeft = buffer.size();
            const size_t result = iconv(converter_, &input, &inputLeft, &out, &outLeft);
            // Output that was converted before an error is kept before the error is looked at.
            output.append(buffer.data(), static_cast<qsizetype>(out - buffer.data()));
            if (result != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG)
                continue;
            // An invalid or incomplete sequence: one replacement character, then go on.
            output.append("\xEF\xBF\xBD");
            // EINVAL means an incomplete sequence at the end of the input. It gets one replacement
            // character and ends the run, because no more bytes follow.
            if (errno == EINVAL)
                break;
            // Otherwise the offending byte is dropped and the state is reset before the next try.
            ++input;
            --inputLeft;
            iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        }
        return QString::fromUtf8(output);
    }

private:
    // A few numbers have their own iconv names; every other number becomes "CP" plus the number,
    // so 1251 gives "CP1251" and 437 gives "CP437".
    static QByteArray iconvName(int codePage)
    {
        switch (codePage) {
        case 65001: return "UTF-8";
        case 10000: return "MACINTOSH";
        case 20127: return "ASCII";
        case 28591: return "ISO-8859-1";
        default: return "CP" + QByteArray::number(codePage);
        }
    }

    // triedOpen_ makes a failing code page try to open only once, rather than on every run, until
    // setCodePage or close clears it.
    bool open()
    {
        if (converter_ != invalid)
            return true;
        if (triedOpen_)
            return false;
        triedOpen_ = true;
        converter_ = iconv_open("UTF-8", iconvName(codePage_).constData());
        // An unknown code page reads as Windows-1252, the RTF default.
        if (converter_ == invalid)
            converter_ = iconv_open("UTF-8", "CP1252");
        return converter_ != invalid;
    }

    void close()
    {
        if (converter_ != invalid)
            iconv_close(converter_);
        converter_ = invalid;
        triedOpen_ = false;
    }

    // iconv_open returns (iconv_t)-1 on failure, so the same value marks "no converter".
    static inline const iconv_t invalid = reinterpret_cast<iconv_t>(-1);
    int codePage_ = 1252;
    iconv_t converter_ = invalid;
    bool triedOpen_ = false;
};

class RtfReader final {
public:
    // Keeps a reference to the input, so the bytes must outlive the reader.
    explicit RtfReader(const QByteArray& input) : in_(input) {}

    QString read()
    {
        const qsizetype size = in_.size();
        while (pos_ < size) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                fallbackToSkip_ = 0;
                groups_.push_back(state_);
            } else if (c == '}') {
                ++pos_;
                fallbackToSkip_ = 0;
                // An unmatched '}' ends reading.
                if (groups_.empty())
                    break;
                state_ = groups_.back();
                groups_.pop_back();
                // Once the stack is empty again, the outermost group has closed. For "{\rtf1 a}b"
                // reading stops after 'a', and 'b' is never seen.
                if (groups_.empty())
                    break; // the document's closing brace
            } else if (c == '\\') {
                ++pos_;
                readControl();
            } else if (c == '\r' || c == '\n') {
                ++pos_;
            } else {
                ++pos_;
                if (consumeFallback())
                    continue;
                if (c == '\t')
                    appendText(QStringLiteral("\t"));
                else
                    appendByte(c);
            }
        }
        // Pending bytes are decoded at the end, so a document cut short still yields its last
        // text.
        flushBytes();
        return out_;
    }

private:
    struct GroupState {
        int unicodeSkip = 1;
        bool skipping = false;
    };

    // A character of a "\u" fallback is dropped; true when this one was.
    bool consumeFallback()
    {
        if (fallbackToSkip_ == 0)
            return false;
        --fallbackToSkip_;
        return true;
    }

    // Raw bytes wait undecoded so that consecutive bytes of a multi-byte code page reach the
    // decoder together.
    void appendByte(char byte)
    {
        if (!state_.skipping)
            pendingBytes_.append(byte);
    }

    // Flushes pending bytes first so that the output keeps the order of the input.
    void appendText(const QString& text)
    {
        if (state_.skipping)
            return;
        flushBytes();
        out_ += text;
    }

    void flushBytes()
    {
        if (pendingBytes_.isEmpty())
            return;
        out_ += decoder_.decode(pendingBytes_);
        pendingBytes_.clear();
    }

    // pos_ is just past the backslash. A non-letter makes a control symbol. Letters make a control
    // word, followed by an optional signed number and one space delimiter. A backslash at the very
    // end is dropped.
    void readControl()
    {
        const qsizetype size = in_.size();
        if (pos_ >= size)
            return;
        const char c = in_[pos_];
        if (!isAsciiLetter(c)) {
            ++pos_;
            readSymbol(c);
            return;
        }

        const qsizetype start = pos_;
        // At most 32 letters are taken. Any letters after them are read back as plain text.
        while (pos_ < size && isAsciiLetter(in_[pos_]) && pos_ - start < 32)
            ++pos_;
        const std::string_view word(in_.constData() + start, static_cast<size_t>(pos_ - start));

        bool hasParameter = false;
        bool negative = false;
        long long parameter = 0;
        if (pos_ < size && in_[pos_] == '-' && pos_ + 1 < size && isAsciiDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        int digits = 0;
        while (pos_ < size && isAsciiDigit(in_[pos_])) {
            // Only the first ten digits count, which keeps the value within long long. Further
            // digits are consumed and ignored, so "\bin123456789012" reads as 1234567890.
            if (digits < 10)
                parameter = parameter * 10 + (in_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        hasParameter = digits > 0;
        if (negative)
            parameter = -parameter;
        if (pos_ < size && in_[pos_] == ' ')
            ++pos_; // the delimiter belongs to the control word

        handleWord(word, hasParameter, parameter);
    }

    void readSymbol(char symbol)
    {
        switch (symbol) {
        // Takes up to two hex digits: "\'e9" gives 233, and "\'4" with one digit gives 4. With no
        // digits, nothing is added.
        case '\'': {
            const qsizetype size = in_.size();
            int value = 0;
            int digits = 0;
            while (digits < 2 && pos_ < size && asciiHexValue(in_[pos_]) >= 0) {
                value = value * 16 + asciiHexValue(in_[pos_]);
                ++pos_;
                ++digits;
            }
            if (consumeFallback() || digits == 0)
                return;
            appendByte(static_cast<char>(value));
            return;
        }
        // Marks the rest of the current group as skipped, whatever destination follows, and does
        // not count as fallback.
        case '*':
            state_.skipping = true;
            return;
        default:
            break;
        }
        // Every other symbol counts as one fallback character.
        if (consumeFallback())
            return;
        switch (symbol) {
        case '\\':
        case '{':
        case '}':
            appendByte(symbol);
            return;
        case '~': appendText(QString(QChar(0x00A0))); return;
        case '_': appendText(QString(QChar(0x2011))); return;
        // A backslash directly before a source line break stands for a paragraph end.
        case '\n':
        case '\r': appendText(QStringLiteral("\n")); return;
        case '\t': appendText(QStringLiteral("\t")); return;
        default: return; // "\-" optional hyphen, "\|", "\:" and unknown symbols show nothing
        }
    }

    void handleWord(std::string_view word, bool hasParameter, long long parameter)
    {
        // \bin is handled before the fallback and skipping checks, so its data is jumped over even
        // in skipped groups. The jump is clamped to the remaining input, and a missing or
        // non-positive length jumps nothing.
        if (word == "bin") {
            // Raw binary data of the given length follows; it is never text.
            const qsizetype left = in_.size() - pos_;
            pos_ += hasParameter && parameter > 0 ? std::min<qsizetype>(parameter, left) : 0;
            return;
        }
        // Every other control word counts as one fallback character.
        if (consumeFallback())
            return;
        if (state_.skipping)
            return;

        if (isSkippedDestination(word)) {
            state_.skipping = true;
            return;
        }
        if (word == "u" && hasParameter) {
            long long code = parameter;
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF)
                appendText(QString(QChar(static_cast<char16_t>(code))));
            fallbackToSkip_ = state_.unicodeSkip;
            return;
        }
        if (word == "uc") {
            // Clamped to 16. A missing, zero or negative parameter gives 0.
            state_.unicodeSkip = hasParameter && parameter > 0 ? static_cast<int>(std::min(parameter, 16LL)) : 0;
            return;
        }
        if (word == "ansicpg" && hasParameter) {
            setCodePage(static_cast<int>(parameter));
            return;
        }
        if (word == "ansi")
            return setCodePage(1252);
        if (word == "mac")
            return setCodePage(10000);
        if (word == "pc")
            return setCodePage(437);
        if (word == "pca")
            return setCodePage(850);
        if (const auto character = characterWord(word))
            appendText(*character);
    }

    // Flushes before the switch so that bytes already collected decode in the old code page.
    void setCodePage(int codePage)
    {
        flushBytes();
        decoder_.setCodePage(codePage);
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
    QString out_;
    QByteArray pendingBytes_;
    std::vector<GroupState> groups_;
    GroupState state_;
    int fallbackToSkip_ = 0;
    CodePageDecoder decoder_;
};

} // namespace

// Leading spaces, tabs, CRs and LFs are skipped before the "{\rtf" check. The reader gets the
// bytes starting at that brace, so its first '{' opens the outermost group.
std::optional<QString> rtfPlainText(const QByteArray& rtf)
{
    qsizetype start = 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\t' || rtf[start] == '\r' || rtf[start] == '\n'))
        ++start;
    if (!QByteArrayView(rtf).sliced(start).startsWith("{\\rtf"))
        return std::nullopt;
    const QByteArray body = rtf.mid(start);
    return RtfReader(body).read();
}

} // namespace kelmar
