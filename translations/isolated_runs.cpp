/*
 * Marks values as Unicode isolates and keeps the isolates without white space on one line.
 * keepWhole walks the text to each outermost isolate, finds its end with matchingPop, and either
 * recurses into it when it holds white space or has unbreakable join it at every line-break
 * opportunity. valuesWithoutWhiteSpace reports every such isolate, nested ones included.
 */
#include "translations/isolated_runs.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace kelmar::IsolatedRuns {
namespace {

constexpr char16_t leftToRightIsolate = 0x2066;
constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;
constexpr char16_t wordJoiner = 0x2060;

// The three openers U+2066 to U+2068 (left-to-right, right-to-left and first strong isolate) are
// neighbours, so one range test covers all of them.
bool opensIsolate(QChar c)
{
    return c.unicode() >= leftToRightIsolate && c.unicode() <= firstStrongIsolate;
}

bool holdsWhiteSpace(QStringView text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

// Where the isolate opened at `open` closes: its matching pop, or the text's end.
qsizetype matchingPop(QStringView text, qsizetype open)
{
    // Nested openers raise the depth and each pop lowers it. Only the pop that brings the depth
    // back to zero closes this isolate; with none, text.size() is returned.
    qsizetype close = open + 1;
    for (int depth = 1; close < text.size(); ++close) {
        if (opensIsolate(text.at(close)))
            ++depth;
        else if (text.at(close).unicode() == popDirectionalIsolate && --depth == 0)
            break;
    }
    return close;
}

// The run with a word joiner at each line-break opportunity inside it.
QString unbreakable(QStringView run)
{
    const QString text = run.toString();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QString joined;
    joined.reserve(text.size() + 8);
    qsizetype from = 0;
    while (breaks.toNextBoundary() != -1) {
        const qsizetype at = breaks.position();
        // Boundaries at the run's own start and end are skipped, so joiners go only between its
        // characters.
        if (at <= 0 || at >= text.size())
            continue;
        joined += QStringView(text).mid(from, at - from);
        // No joiner is added beside one the run already holds, so text passed through twice gains
        // no second joiner.
        if (text.at(at - 1).unicode() != wordJoiner && text.at(at).unicode() != wordJoiner)
            joined += QChar(wordJoiner);
        from = at;
    }
    joined += QStringView(text).mid(from);
    return joined;
}

} // namespace

QString isolate(const QString& value)
{
    return keepWhole(QChar(firstStrongIsolate) + value + QChar(popDirectionalIsolate));
}

QString keepWhole(const QString& text)
{
    if (!std::any_of(text.begin(), text.end(), opensIsolate))
        return text;
    QString kept;
    kept.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!opensIsolate(text.at(i))) {
            kept += text.at(i++);
            continue;
        }
        // The outermost isolate from here to its matching pop (or the text's end).
        const qsizetype end = matchingPop(text, i);
        const QStringView inside = QStringView(text).mid(i + 1, end - i - 1);
        kept += text.at(i);
        // An isolate with white space may wrap, but the recursion still joins the isolates nested
        // inside it.
        kept += holdsWhiteSpace(inside) ? keepWhole(inside.toString()) : unbreakable(inside);
        // An unclosed isolate has end == text.size(): no pop is copied, and i moves past the end.
        if (end < text.size())
            kept += text.at(end);
        i = end + 1;
    }
    return kept;
}

QList<Value> valuesWithoutWhiteSpace(QStringView text)
{
    QList<Value> values;
    for (qsizetype open = 0; open < text.size(); ++open) {
        if (!opensIsolate(text.at(open)))
            continue;
        const qsizetype close = matchingPop(text, open);
        const QStringView inside = text.mid(open + 1, close - open - 1);
        if (!holdsWhiteSpace(inside))
            values.append({open, close, inside.size() - inside.count(QChar(wordJoiner))});
    }
    return values;
}

} // namespace kelmar::IsolatedRuns
