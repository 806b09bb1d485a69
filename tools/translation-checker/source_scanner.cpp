/*
 * Scans C++ source bytes in one pass for the literals written inside translation markers, and for
 * literals of words that reach the user without one. Scanner::run skips comments and literals,
 * reads each identifier with its "::" qualification, passes marker calls to readMarkedArgument,
 * and skips logging statements and KELMAR_AS_IS arguments. It keeps a stack of open calls, pushed
 * at "(" and popped at ")". Any other literal goes to readLooseLiteral, which lists it when the
 * innermost non-wrapper call shows text or when it opens a returned expression. Lines are counted
 * only in advance(), so every reported line depends on each newline passing through it.
 */
#include "source_scanner.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cctype>

#include <optional>
#include <vector>

namespace kelmar::translation {
namespace {

// Looked up by markerKind after any leading qualification is dropped. A name absent from this
// table is an ordinary identifier.
const QHash<QByteArray, MarkedKind>& markers()
{
    static const QHash<QByteArray, MarkedKind> table = {
        {"localizedText", MarkedKind::text},
        {"ClipboardL10n::string", MarkedKind::text},
        {"ClipboardL10n::format", MarkedKind::text},
        {"KELMAR_TEXT", MarkedKind::text},
        {"KELMAR_MESSAGE", MarkedKind::message},
        {"englishMessage", MarkedKind::message},
        {"ClipboardL10n::message", MarkedKind::message},
    };
    return table;
}

// The marker a qualified name stands for, with any leading qualification dropped
// ("kelmar::ClipboardL10n::string" is "ClipboardL10n::string").
std::optional<MarkedKind> markerKind(QByteArray name)
{
    // Example: "kelmar::ClipboardL10n::string" misses, then "ClipboardL10n::string" is found.
    // "std::string" misses twice and gives nullopt after "string" alone. The full name is always
    // tried before a shortened one.
    while (true) {
        const auto found = markers().constFind(name);
        if (found != markers().constEnd())
            return *found;
        const qsizetype separator = name.indexOf("::");
        if (separator < 0)
            return std::nullopt;
        name = name.mid(separator + 2);
    }
}

// Calls whose literal arguments the user sees or hears.
const QSet<QByteArray>& shownTextCalls()
{
    // Compared with the last part of the call's name, so "QMessageBox::warning" matches "warning".
    // Any function named label, feature or stat counts as showing text.
    static const QSet<QByteArray> names = {
        "setText", "setWindowTitle", "setToolTip", "setPlaceholderText", "setAccessibleName",
        "setAccessibleDescription", "setTitle", "setStatusTip", "setWhatsThis", "addAction", "addItem",
        "addTab", "setTabText", "setLabelText", "showMessage", "setHtml", "setMarkdown", "setDetailedText",
        "setInformativeText", "QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QAction", "QGroupBox",
        "QToolButton", "QMenu", "label", "feature", "stat", "information", "warning", "critical", "question",
    };
    return names;
}

// Calls that only wrap a literal into a string: the call around them decides.
const QSet<QByteArray>& literalWrappers()
{
    // enclosingCall matches these by the whole name and by the last part. "arg" is listed so that
    // QStringLiteral("…").arg(x) leaves the surrounding call in charge. These names also keep
    // returnStarts_ set after return.
    static const QSet<QByteArray> names = {"QStringLiteral", "QString", "QLatin1String", "QLatin1StringView",
                                           "fromUtf8", "QString::fromUtf8", "QByteArrayLiteral", "arg"};
    return names;
}

// Statements whose texts are for developers, never for the user.
const QSet<QByteArray>& developerStatements()
{
    // Compared with the whole qualified name. skipStatement then passes over the rest, so every
    // literal in a logging stream or an assertion message is ignored.
    static const QSet<QByteArray> names = {"qCDebug", "qCInfo", "qCWarning", "qCCritical", "qDebug", "qInfo",
                                           "qWarning", "qCritical", "qFatal", "Q_ASSERT_X", "static_assert",
                                           "Q_LOGGING_CATEGORY"};
    return names;
}

bool isAsciiLetterChar(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Whether a literal reads as words for a person: a capitalised word ("Private",
// "On-device"), or words with a space between them that start with a letter.
bool readsAsWords(const QString& text)
{
    // Requires two letters in a row somewhere, so "%1" or "42" never read as words, and "://"
    // rules out addresses. Examples: "On this computer" passes by a space between letters, "Delete
    // " by its trailing space and capital, and "Double-click" by the capitalised-word pattern.
    // "clipboard.language" fails every test.
    bool twoLetters = false;
    for (qsizetype i = 1; i < text.size() && !twoLetters; ++i)
        twoLetters = text[i - 1].isLetter() && text[i].isLetter();
    if (!twoLetters || text.contains(QStringLiteral("://")))
        return false;
    const QString trimmed = text.trimmed();
    // A literal that begins with a placeholder or punctuation after trimming, such as "%1 items",
    // is not listed.
    if (trimmed.isEmpty() || !trimmed[0].isLetter())
        return false;
    static const QRegularExpression capitalisedWord(QStringLiteral("^[A-Z][a-z]+(-[a-z]+)*$"));
    if (capitalisedWord.match(trimmed).hasMatch())
        return true;
    for (qsizetype i = 1; i + 1 < text.size(); ++i)
        if (text[i] == u' ' && text[i - 1].isLetter() && (text[i + 1].isLetter() || isAsciiLetterChar(text[i + 1])))
            return true;
    return text.endsWith(u' ') && text[0].isUpper();
}

bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

void appendUtf8(QByteArray& out, char32_t codePoint)
{
    out += QString::fromUcs4(&codePoint, 1).toUtf8();
}

// Single use: run() consumes the bytes from position_ and fills result_. source_ is a reference,
// so the array must outlive the scanner, as it does inside scanSource.
class Scanner final {
public:
    Scanner(const QByteArray& source, const QString& fileName) : source_(source), file_(fileName) {}

    ScanResult run()
    {
        while (!atEnd()) {
            const char c = peek();
            // A plain, u8 or u literal not glued to an identifier opens a loose literal. This test
            // comes before skipCommentOrLiteral, which would otherwise skip a plain literal
            // unread. Raw literals fall through to that call and are never listed.
            if (c == '"' || (c == 'u' && peek(1) == '8' && peek(2) == '"' && !previousIsIdentifierPart())
                || (c == 'u' && peek(1) == '"' && !previousIsIdentifierPart())) {
                readLooseLiteral();
                continue;
            }
            // Tried before identifiers, so the R of a raw string is not read as a name. A marker
            // written inside a raw string or a comment is never found.
            if (skipCommentOrLiteral())
                continue;
            if (isIdentifierStart(c) && !previousIsIdentifierPart()) {
                // The marker's line is taken before its name is read. It is the line a marked text
                // reports.
                const int line = line_;
                const QByteArray name = readQualifiedName();
                if (const auto kind = markerKind(name)) {
                    readMarkedArgument(*kind, line);
                } else if (developerStatements().contains(name)) {
                    skipStatement();
                } else if (name == "KELMAR_AS_IS") {
                    skipArguments();
                } else {
                    // Kept so the next "(" can name its call frame. "return" starts a returned
                    // expression, a wrapper keeps it going, and any other name ends it.
                    lastName_ = name;
                    if (name == "return")
                        returnStarts_ = true;
                    else if (!literalWrappers().contains(name))
                        returnStarts_ = false;
                }
                continue;
            }
            if (c == '(') {
                // A "(" with no name before it, such as a grouping after an operator, pushes a
                // frame with an empty name. That frame is no wrapper and shows nothing.
                calls_.push_back({lastName_, 0});
                lastName_.clear();
            } else if (c == ')') {
                // This also closes the "marker" and "QStringLiteral" frames that
                // readMarkedArgument pushed and left open.
                if (!calls_.empty())
                    calls_.pop_back();
                lastName_.clear();
                returnStarts_ = false;
            } else if (c == ';' || c == '{' || c == '}') {
                returnStarts_ = false;
                lastName_.clear();
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                // Any other punctuation, including ",", "." and "->", ends the name and the
                // returned expression. A member call still gets its frame, because the name after
                // "." is read fresh.
                lastName_.clear();
                returnStarts_ = false;
            }
            advance();
        }
        return result_;
    }

private:
    bool atEnd() const { return position_ >= source_.size(); }
    char peek(qsizetype ahead = 0) const
    {
        // Past the end, peek gives '\0', so lookahead near the end stays in range.
        return position_ + ahead < source_.size() ? source_[position_ + ahead] : '\0';
    }
    void advance()
    {
        if (source_[position_] == '\n')
            ++line_;
        ++position_;
    }
    bool previousIsIdentifierPart() const { return position_ > 0 && isIdentifierPart(source_[position_ - 1]); }

    // Skips to the end of the statement (the ";" outside its parentheses).
    void skipStatement()
    {
        // Stops without consuming the character at ";", a brace, or a ")" that closes a
        // parenthesis opened before the statement. The main loop then reads that character and
        // resets its state. Example: in qCWarning(lc) << "x" << e; the "(…)" raises and lowers
        // depth, the literal is skipped whole, and ";" ends the skip.
        int depth = 0;
        while (!atEnd()) {
            if (skipCommentOrLiteral())
                continue;
            const char c = peek();
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth < 0)
                return;
            else if ((c == ';' || c == '{' || c == '}') && depth <= 0)
                return;
            advance();
        }
    }

    // Skips a parenthesised argument list, when one follows.
    void skipArguments()
    {
        // Consumes through the matching ")" without pushing frames. The literal inside
        // KELMAR_AS_IS is therefore never listed and is not counted among the enclosing call's
        // literals. Nothing is skipped when no "(" follows.
        skipSpaceAndComments();
        if (peek() != '(')
            return;
        int depth = 0;
        while (!atEnd()) {
            if (skipCommentOrLiteral())
                continue;
            const char c = peek();
            advance();
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return;
        }
    }

    // The innermost call around the current position that is not a mere string wrapper.
    struct Call {
        QByteArray name;    // the name before the "(" ("" when none)
        int literalsRead;   // literals of words read among its arguments
    };
    // Walks from the innermost open call outward, past wrappers. The pointer stays valid only
    // until calls_ next grows, so callers use it at once.
    Call* enclosingCall()
    {
        for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
            const qsizetype separator = it->name.lastIndexOf("::");
            const QByteArray last = separator < 0 ? it->name : it->name.mid(separator + 2);
            if (!literalWrappers().contains(it->name) && !literalWrappers().contains(last))
                return &*it;
        }
        return nullptr;
    }

    static QByteArray lastPart(const QByteArray& name)
    {
        const qsizetype separator = name.lastIndexOf("::");
        return separator < 0 ? name : name.mid(separator + 2);
    }

    // A literal outside the markers: listed when the user would see its words.
    void readLooseLiteral()
    {
        const int line = line_;
        // Steps past the u of a u"…" literal, which readLiteral does not accept. readLiteral
        // handles the u8 prefix itself.
        if (peek() == 'u' && peek(1) == '"')
            ++position_;
        const auto text = readAdjacentLiterals();
        lastName_.clear();
        if (!text)
            return;
        const QString words = QString::fromUtf8(*text);
        // The flag is consumed here, so only the first literal of a returned expression can be
        // listed as returned.
        const bool returned = returnStarts_;
        returnStarts_ = false;
        if (!readsAsWords(words))
            return;
        // The first literal of words given to a call that shows text is what it shows
        // (a later one is the stored value of a list entry, say); a returned literal is
        // a sentence or title when the returned expression begins with it.
        Call* call = enclosingCall();
        // literalsRead counts only literals of words, and it rises even for calls that show
        // nothing. Example: in addItem(ClipboardL10n::string("Custom"), QStringLiteral("Custom"))
        // the marker already raised the count, so the second "Custom" counts as a stored value and
        // is not listed. Inside a marker's own parentheses the innermost frame is "marker", which
        // shows nothing.
        const bool shownByCall = call && call->literalsRead++ == 0 && shownTextCalls().contains(lastPart(call->name));
        // A returned literal must begin with a capital: "Native Light" is listed and ".json" is
        // not.
        if (shownByCall || (returned && words[0].isUpper()))
            result_.unmarked.append({words, file_, line});
    }

    void problem(int line, const QString& detail) { result_.problems.append({file_, line, detail}); }

    // Passes whitespace and comments only. A literal stops it.
    void skipSpaceAndComments()
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '/' && (peek(1) == '/' || peek(1) == '*')) {
                skipCommentOrLiteral();
            } else {
                break;
            }
        }
    }

    // Skips one comment, character literal or string literal (raw ones too) at the
    // current position; false when there is none.
    bool skipCommentOrLiteral()
    {
        const char c = peek();
        // Stops before the newline and leaves it to advance(), so the line count holds.
        if (c == '/' && peek(1) == '/') {
            while (!atEnd() && peek() != '\n')
                advance();
            return true;
        }
        // An unclosed block comment runs to the end of the source.
        if (c == '/' && peek(1) == '*') {
            advance();
            advance();
            while (!atEnd() && !(peek() == '*' && peek(1) == '/'))
                advance();
            if (!atEnd()) {
                advance();
                advance();
            }
            return true;
        }
        // Character literals are skipped the same way, so a quote character inside one does not
        // open a string.
        if (c == '\'' || c == '"') {
            skipQuoted(c);
            return true;
        }
        if (rawStringPrefixLength() > 0) {
            skipRawString();
            return true;
        }
        return false;
    }

    // Length of a raw-string prefix (R", u8R", uR", UR", LR") at the current position.
    qsizetype rawStringPrefixLength() const
    {
        // A prefix glued to a preceding identifier character is the end of a name, not a raw
        // literal.
        if (position_ > 0 && isIdentifierPart(source_[position_ - 1]))
            return 0;
        for (const char* prefix : {"R\"", "u8R\"", "uR\"", "UR\"", "LR\""}) {
            const QByteArray text(prefix);
            if (source_.mid(position_, text.size()) == text)
                return text.size();
        }
        return 0;
    }

    // The delimiter is whatever stands between the quote and "(". R"x(…)x" ends only at )x", so a
    // ")" or a quote inside is skipped.
    void skipRawString()
    {
        const qsizetype prefix = rawStringPrefixLength();
        for (qsizetype i = 0; i < prefix; ++i)
            advance();
        QByteArray delimiter;
        while (!atEnd() && peek() != '(')
            delimiter += source_[position_++];
        const QByteArray closing = ")" + delimiter + "\"";
        while (!atEnd() && source_.mid(position_, closing.size()) != closing)
            advance();
        for (qsizetype i = 0; i < closing.size() && !atEnd(); ++i)
            advance();
    }

    // A backslash carries the next character, so \" does not close the literal. A newline ends an
    // unclosed literal, so one bad literal cannot swallow the lines after it.
    void skipQuoted(char quote)
    {
        advance();
        while (!atEnd() && peek() != quote && peek() != '\n') {
            if (peek() == '\\')
                advance();
            if (!atEnd())
                advance();
        }
        if (!atEnd() && peek() == quote)
            advance();
    }

    QByteArray readIdentifier()
    {
        QByteArray name;
        while (!atEnd() && isIdentifierPart(peek()))
            name += source_[position_++];
        return name;
    }

    // An identifier with its "::" qualifications (spaces around "::" are not expected).
    QByteArray readQualifiedName()
    {
        // "::" must be followed by an identifier start, and spaces around it end the name.
        QByteArray name = readIdentifier();
        while (peek() == ':' && peek(1) == ':' && isIdentifierStart(peek(2))) {
            position_ += 2;
            name += "::" + readIdentifier();
        }
        return name;
    }

    // Whether a plain or u8 string literal starts at the current position.
    bool atLiteral() const { return peek() == '"' || (peek() == 'u' && peek(1) == '8' && peek(2) == '"'); }

    // Reads one plain or u8 string literal at the current position.
    std::optional<QByteArray> readLiteral()
    {
        if (!atLiteral())
            return std::nullopt;
        if (peek() == 'u')
            position_ += 2;
        const int startLine = line_;
        advance();
        QByteArray out;
        while (true) {
            if (atEnd() || peek() == '\n') {
                problem(startLine, QStringLiteral("a string literal is not closed on its line"));
                return std::nullopt;
            }
            const char c = source_[position_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const char e = source_[position_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '?': out += '?'; break;
            // At most two hex digits are read: "\x41B" gives the byte 0x41 followed by 'B'.
            case 'x': {
                qsizetype digits = 0;
                while (digits < 2 && std::isxdigit(static_cast<unsigned char>(peek())))
                    ++digits, ++position_;
                out += static_cast<char>(source_.mid(position_ - digits, digits).toInt(nullptr, 16));
                break;
            }
            case 'u':
            case 'U': {
                const qsizetype width = e == 'u' ? 4 : 8;
                bool ok = false;
                const uint codePoint = source_.mid(position_, width).toUInt(&ok, 16);
                if (!ok) {
                    problem(line_, QStringLiteral("a \\%1 escape needs %2 hexadecimal digits").arg(QChar(e)).arg(width));
                    return std::nullopt;
                }
                position_ += width;
                appendUtf8(out, codePoint);
                break;
            }
            default:
                // Up to three octal digits are read: "\101" gives 65.
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i)
                        value = value * 8 + (source_[position_++] - '0');
                    out += static_cast<char>(value);
                } else {
                    problem(line_, QStringLiteral("unknown escape \\%1 in a string literal").arg(QChar(e)));
                    return std::nullopt;
                }
            }
        }
    }

    // One or more adjacent literals, concatenated.
    std::optional<QByteArray> readAdjacentLiterals()
    {
        // Parts may be separated by whitespace or comments. If any part fails, the whole text is
        // dropped.
        std::optional<QByteArray> text = readLiteral();
        if (!text)
            return std::nullopt;
        while (true) {
            skipSpaceAndComments();
            if (!atLiteral())
                return text;
            const auto next = readLiteral();
            if (!next)
                return std::nullopt;
            *text += *next;
        }
    }

    // line is the marker's line, and it is what the collected text reports.
    void readMarkedArgument(MarkedKind kind, int line)
    {
        skipSpaceAndComments();
        if (peek() != '(')
            return;
        advance();
        // Counted before the marker frame is pushed, so a later literal given to the same showing
        // call is taken for a stored value.
        if (Call* around = enclosingCall())
            ++around->literalsRead; // a marked text is the one the call shows
        // Pushed even when the argument turns out to be no literal. An early return leaves this
        // frame, and any QStringLiteral frame, open for the main loop.
        calls_.push_back({"marker", 0}); // closed by the ")" the main loop reads
        skipSpaceAndComments();
        bool wrapped = false;
        // Matched by its 14 characters followed by a non-identifier character. When no "("
        // follows, position and line are restored and the name is left to the main loop.
        if (source_.mid(position_, 14) == "QStringLiteral" && !isIdentifierPart(peek(14))) {
            const qsizetype saved = position_;
            const int savedLine = line_;
            position_ += 14;
            skipSpaceAndComments();
            if (peek() == '(') {
                advance();
                calls_.push_back({"QStringLiteral", 0});
                skipSpaceAndComments();
                wrapped = true;
            } else {
                position_ = saved;
                line_ = savedLine;
            }
        }
        // Covers a variable, or an expression such as a choice between two nested markers. Nested
        // markers are found later by the main loop, and nothing is reported here.
        if (!atLiteral())
            return; // not a literal: checked where the literal is written
        const int literalLine = line_;
        const auto text = readAdjacentLiterals();
        if (!text)
            return;
        if (wrapped) {
            skipSpaceAndComments();
            if (peek() != ')') {
                problem(literalLine, QStringLiteral("a marked text must be a string literal alone"));
                return;
            }
            advance();
            calls_.pop_back();
        }
        skipSpaceAndComments();
        // Anything but "," or ")" after the literal, as in localizedText("Half" + suffix), is a
        // problem at the literal's line, and no text is recorded. The "," or ")" is left to the
        // main loop.
        if (peek() != ',' && peek() != ')') {
            problem(literalLine, QStringLiteral("a marked text must be a string literal alone"));
            return;
        }
        result_.texts.append({QString::fromUtf8(*text), kind, file_, line});
    }

    const QByteArray& source_;
    QString file_;
    qsizetype position_ = 0;
    int line_ = 1;
    ScanResult result_;
    std::vector<Call> calls_; // the calls whose "(" is open
    QByteArray lastName_;     // the name just read, when nothing came after it yet
    bool returnStarts_ = false; // only "return" and string wrappers read since the statement began
};

} // namespace

// Each call builds a fresh Scanner, so nothing carries over from one file to the next.
ScanResult scanSource(const QByteArray& source, const QString& fileName)
{
    return Scanner(source, fileName).run();
}

} // namespace kelmar::translation
