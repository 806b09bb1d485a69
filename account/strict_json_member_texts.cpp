#include "account/strict_json.h"

#include <functional>

namespace kelmar::strictjson {
namespace {

qsizetype afterBlanks(const QByteArray& text, qsizetype at)
{
    while (at < text.size() && (text.at(at) == ' ' || text.at(at) == '\t' || text.at(at) == '\n' || text.at(at) == '\r'))
        ++at;
    return at;
}

// One past the closing quote of the string that starts at `at`; -1 when it does not end.
qsizetype stringEnd(const QByteArray& text, qsizetype at)
{
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text.at(i) == '\\')
            ++i;
        else if (text.at(i) == '"')
            return i + 1;
    }
    return -1;
}

// One past the end of the value that starts at `at`; -1 when it does not end.
qsizetype valueEnd(const QByteArray& text, qsizetype at)
{
    if (at >= text.size())
        return -1;
    const char first = text.at(at);
    if (first == '"')
        return stringEnd(text, at);
    if (first == '{' || first == '[') {
        int depth = 0;
        for (qsizetype i = at; i < text.size(); ++i) {
            const char c = text.at(i);
            if (c == '"') {
                const qsizetype end = stringEnd(text, i);
                if (end < 0)
                    return -1;
                i = end - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return -1;
    }
    qsizetype i = at; // a number, true, false or null
    while (i < text.size() && !QByteArrayView(",}] \t\r\n").contains(text.at(i)))
        ++i;
    return i;
}

// Hands each member of the object at `at` to `visit` (its decoded key, where its value
// starts and ends); false when the text there is not an object.
bool eachMember(const QByteArray& text, qsizetype at,
                const std::function<void(const QString& key, qsizetype start, qsizetype end)>& visit)
{
    at = afterBlanks(text, at);
    if (at >= text.size() || text.at(at) != '{')
        return false;
    at = afterBlanks(text, at + 1);
    if (at < text.size() && text.at(at) == '}')
        return true;
    while (at < text.size() && text.at(at) == '"') {
        const qsizetype keyEnd = stringEnd(text, at);
        if (keyEnd < 0)
            return false;
        const auto key = parse(text.mid(at, keyEnd - at));
        at = afterBlanks(text, keyEnd);
        if (!key || !key->is_string() || at >= text.size() || text.at(at) != ':')
            return false;
        const qsizetype start = afterBlanks(text, at + 1);
        const qsizetype end = valueEnd(text, start);
        if (end < 0)
            return false;
        visit(fromJsonString(*key), start, end);
        at = afterBlanks(text, end);
        if (at < text.size() && text.at(at) == '}')
            return true;
        if (at >= text.size() || text.at(at) != ',')
            return false;
        at = afterBlanks(text, at + 1);
    }
    return false;
}

} // namespace

std::optional<QMap<QString, QByteArray>> memberTexts(const QByteArray& document, const char* member)
{
    qsizetype objectStart = -1;
    const bool topLevel = eachMember(document, 0, [&](const QString& key, qsizetype start, qsizetype) {
        if (key == QLatin1String(member))
            objectStart = start;
    });
    if (!topLevel || objectStart < 0)
        return std::nullopt;
    QMap<QString, QByteArray> texts;
    if (!eachMember(document, objectStart, [&](const QString& key, qsizetype start, qsizetype end) {
            texts.insert(key, document.mid(start, end - start));
        }))
        return std::nullopt;
    return texts;
}

} // namespace kelmar::strictjson
