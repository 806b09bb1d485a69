#include "history/clipboard_search_index.h"

#include <QSet>

namespace kelmar {

QString ClipboardSearchIndex::folded(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar unit = text.at(at);
        if (unit.unicode() < 0x80) {
            // ASCII folds to its lower case: the first search over a long history folds
            // every preview, mostly ASCII, and the general lookup is several times slower.
            const char16_t ascii = unit.unicode();
            result.append(QChar(ascii >= u'A' && ascii <= u'Z' ? char16_t(ascii + 32) : ascii));
        } else if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            result.append(QChar::fromUcs4(QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text.at(at + 1)))));
            ++at;
        } else {
            // A lone surrogate stays as it is, so that it still finds itself.
            result.append(unit.toCaseFolded());
        }
    }
    return result;
}

namespace {

// Whether the text contains the needle: the needle's first unit is looked for with Qt's
// vectorised search and the rest compared where it is found, which over thousands of
// previews per keystroke is several times faster than QString::contains.
bool containsFolded(QStringView text, QStringView needle)
{
    if (needle.isEmpty())
        return true;
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    const qsizetype last = text.size() - needle.size();
    for (qsizetype at = text.indexOf(first); at >= 0 && at <= last; at = text.indexOf(first, at + 1))
        if (text.sliced(at + 1, rest.size()) == rest)
            return true;
    return false;
}

} // namespace

bool ClipboardSearchIndex::previewContains(const ClipboardRecord& record, const QString& foldedNeedle)
{
    auto found = folded_.find(record.id);
    if (found == folded_.end() || found->first != record.preview)
        found = folded_.insert(record.id, {record.preview, folded(record.preview)});
    return containsFolded(found->second, foldedNeedle);
}

void ClipboardSearchIndex::prune(const std::vector<ClipboardRecord>& items)
{
    if (static_cast<size_t>(folded_.size()) <= 2 * items.size() + 64)
        return;
    keepOnly(items);
}

void ClipboardSearchIndex::keepOnly(const std::vector<ClipboardRecord>& items)
{
    if (folded_.isEmpty())
        return;
    QSet<QUuid> present;
    present.reserve(static_cast<qsizetype>(items.size()));
    for (const ClipboardRecord& record : items)
        present.insert(record.id);
    folded_.removeIf([&present](const auto& entry) { return !present.contains(entry.key()); });
}

} // namespace kelmar
