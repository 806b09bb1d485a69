#include "history-views/clipboard_code_style.h"

#include "appearance/clipboard_system_colors.h"
#include "platform/localized_text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>

#include <nlohmann/json.hpp>

#include <array>

namespace kelmar {
namespace {

// Longer texts are shown plain.
constexpr qsizetype colouringLimit = 99999;

// Lines end at any Unicode line break, as in the patterns' own dialect: "." never
// crosses one and, under (?m), "^" and "$" match at each.
const QString anyNewline = QStringLiteral("(*ANY)");

QRegularExpression compiled(const QString& pattern)
{
    return QRegularExpression(anyNewline + pattern, QRegularExpression::UseUnicodePropertiesOption);
}

const QStringList& shellPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("#!/"),      QStringLiteral("$ "),        QStringLiteral("sudo "),   QStringLiteral("git "),
        QStringLiteral("npm "),     QStringLiteral("curl "),     QStringLiteral("brew "),   QStringLiteral("cd "),
        QStringLiteral("/bin/"),    QStringLiteral("launchctl "), QStringLiteral("defaults "), QStringLiteral("export "),
        QStringLiteral("python"),   QStringLiteral("swift "),
    };
    return prefixes;
}

const QRegularExpression& codePattern()
{
    static const QRegularExpression pattern = compiled(QStringLiteral(
        R"((?m)^\s*(?:(?:func|def|function)\s+\w+\s*\(|class\s+\w+[\s:{(]|(?:const|let|var)\s+\w+\s*[:=]|import\s+[\w.]+[;\s]*$|from\s+[\w.]+\s+import\s+|SELECT\s+.+\s+FROM\b|(?:return|if|else)\b.*[;{}]|</?[a-zA-Z][^>]*>))"));
    return pattern;
}

// Whether some line of the text (after its leading white space) starts with a character
// that one of the code pattern's forms starts with. The pattern cannot match any other
// text, and matching it is far slower than this look, which turns most prose away: the
// Code chip looks at thousands of previews at a time. Any line break and any white space
// count here, more than the pattern's own, so that no text it matches is turned away.
bool mayLookLikeCode(QStringView text)
{
    bool lineStart = true;
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            lineStart = true;
            continue;
        }
        if (!lineStart || unit.isSpace())
            continue;
        lineStart = false;
        switch (c) {
        case u'f': // func, function, from
        case u'd': // def
        case u'c': // class, const
        case u'l': // let
        case u'v': // var
        case u'i': // import, if
        case u'S': // SELECT
        case u'r': // return
        case u'e': // else
        case u'<': // a tag
            return true;
        default:
            break;
        }
    }
    return false;
}

struct ColourRule {
    QString pattern;
    ClipboardCodeColor color;
};

const std::array<ColourRule, 4>& colourRules()
{
    static const std::array<ColourRule, 4> rules{{
        {QStringLiteral(R"(\b(?:func|import|const|let|var|def|class|function|return|if|else|true|false|null|nil|sudo|export|SELECT|FROM|WHERE)\b)"),
         ClipboardCodeColor::keyword},
        {QStringLiteral(R"(\b[0-9]+(?:\.[0-9]+)?\b)"), ClipboardCodeColor::number},
        {QStringLiteral(R"("(?:[^"\\]|\\.)*"|'[^']*')"), ClipboardCodeColor::string},
        {QStringLiteral(R"((?m)^\s*(?://|#).*$)"), ClipboardCodeColor::comment},
    }};
    return rules;
}

bool parsesAsJsonContainer(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const auto parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return !parsed.is_discarded() && (parsed.is_object() || parsed.is_array());
}

// True when the text has more than the limit of user-perceived characters.
bool exceedsColouringLimit(const QString& text)
{
    if (text.size() <= colouringLimit)
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1)
        if (++count > colouringLimit)
            return true;
    return false;
}

// A match bound that falls between the two halves of a surrogate pair is no position
// of the text.
bool isCharacterPosition(const QString& text, qsizetype position)
{
    return position <= 0 || position >= text.size() || !text.at(position).isLowSurrogate()
        || !text.at(position - 1).isHighSurrogate();
}

} // namespace

namespace ClipboardCodeStyle {

std::optional<QString> language(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
        if (trimmed.contains(QLatin1Char(':')) || parsesAsJsonContainer(trimmed))
            return KELMAR_TEXT("JSON");
    }
    for (const QString& prefix : shellPrefixes())
        if (trimmed.startsWith(prefix))
            return KELMAR_TEXT("Shell");
    if (trimmed.startsWith(QLatin1String("```")))
        return KELMAR_TEXT("Code");
    if (mayLookLikeCode(trimmed) && codePattern().match(trimmed).hasMatch())
        return KELMAR_TEXT("Code");
    return std::nullopt;
}

ClipboardHighlightedText highlighted(const QString& text)
{
    ClipboardHighlightedText result{text, {}};
    if (exceedsColouringLimit(text))
        return result;

    // One colour per UTF-16 position; later rules overwrite earlier ones.
    std::vector<int> colours(static_cast<size_t>(text.size()), -1);
    for (const ColourRule& rule : colourRules()) {
        const QRegularExpression expression = compiled(rule.pattern);
        if (!expression.isValid())
            continue;
        auto matches = expression.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype start = match.capturedStart();
            const qsizetype end = match.capturedEnd();
            if (start < 0 || end > text.size() || !isCharacterPosition(text, start) || !isCharacterPosition(text, end))
                continue;
            for (qsizetype position = start; position < end; ++position)
                colours[static_cast<size_t>(position)] = static_cast<int>(rule.color);
        }
    }

    for (qsizetype position = 0; position < text.size();) {
        const int colour = colours[static_cast<size_t>(position)];
        qsizetype end = position + 1;
        while (end < text.size() && colours[static_cast<size_t>(end)] == colour)
            ++end;
        if (colour >= 0)
            result.runs.push_back({position, end - position, static_cast<ClipboardCodeColor>(colour)});
        position = end;
    }
    return result;
}

} // namespace ClipboardCodeStyle

QColor ClipboardHighlightedText::colorOf(ClipboardCodeColor color, ColorScheme scheme)
{
    switch (color) {
    case ClipboardCodeColor::keyword:
        return systemColor(ClipboardSystemColor::purple, scheme);
    case ClipboardCodeColor::number:
        return systemColor(ClipboardSystemColor::orange, scheme);
    case ClipboardCodeColor::string:
        return systemColor(ClipboardSystemColor::teal, scheme);
    case ClipboardCodeColor::comment:
        return systemColor(ClipboardSystemColor::secondaryLabel, scheme);
    }
    return {};
}

QList<QTextLayout::FormatRange> ClipboardHighlightedText::formats(ColorScheme scheme) const
{
    QList<QTextLayout::FormatRange> ranges;
    for (const Run& run : runs) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(run.start);
        range.length = static_cast<int>(run.length);
        range.format.setForeground(colorOf(run.color, scheme));
        ranges.append(range);
    }
    return ranges;
}

} // namespace kelmar
