#include "source_scanner.h"

#include <QHash>

#include <cctype>

#include <optional>

namespace kelmar::translation {
namespace {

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

bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

void appendUtf8(QByteArray& out, char32_t codePoint)
{
    out += QString::fromUcs4(&codePoint, 1).toUtf8();
}

class Scanner final {
public:
    Scanner(const QByteArray& source, const QString& fileName) : source_(source), file_(fileName) {}

    ScanResult run()
    {
        while (!atEnd()) {
            if (skipCommentOrLiteral())
                continue;
            const char c = peek();
            if (isIdentifierStart(c) && (position_ == 0 || !isIdentifierPart(source_[position_ - 1]))) {
                const int line = line_;
                if (const auto kind = markerKind(readQualifiedName()))
                    readMarkedArgument(*kind, line);
                continue;
            }
            advance();
        }
        return result_;
    }

private:
    bool atEnd() const { return position_ >= source_.size(); }
    char peek(qsizetype ahead = 0) const
    {
        return position_ + ahead < source_.size() ? source_[position_ + ahead] : '\0';
    }
    void advance()
    {
        if (source_[position_] == '\n')
            ++line_;
        ++position_;
    }
    void problem(int line, const QString& detail) { result_.problems.append({file_, line, detail}); }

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
        if (c == '/' && peek(1) == '/') {
            while (!atEnd() && peek() != '\n')
                advance();
            return true;
        }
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
        if (position_ > 0 && isIdentifierPart(source_[position_ - 1]))
            return 0;
        for (const char* prefix : {"R\"", "u8R\"", "uR\"", "UR\"", "LR\""}) {
            const QByteArray text(prefix);
            if (source_.mid(position_, text.size()) == text)
                return text.size();
        }
        return 0;
    }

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

    void readMarkedArgument(MarkedKind kind, int line)
    {
        skipSpaceAndComments();
        if (peek() != '(')
            return;
        advance();
        skipSpaceAndComments();
        bool wrapped = false;
        if (source_.mid(position_, 14) == "QStringLiteral" && !isIdentifierPart(peek(14))) {
            const qsizetype saved = position_;
            const int savedLine = line_;
            position_ += 14;
            skipSpaceAndComments();
            if (peek() == '(') {
                advance();
                skipSpaceAndComments();
                wrapped = true;
            } else {
                position_ = saved;
                line_ = savedLine;
            }
        }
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
        }
        skipSpaceAndComments();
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
};

} // namespace

ScanResult scanSource(const QByteArray& source, const QString& fileName)
{
    return Scanner(source, fileName).run();
}

} // namespace kelmar::translation
