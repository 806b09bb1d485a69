#include "history/clipboard_search_index.h"

#include "history/clipboard_idle_warmer.h"

#include <QSet>

#include <algorithm>

namespace kelmar {

QString ClipboardSearchIndex::folded(QString text)
{
    // In place: folding never makes a text longer, and appending unit by unit cost more
    // than the folding itself over a long history.
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const char16_t* in = out;
    const char16_t* const end = in + text.size();
    char16_t* const start = out;
    while (in != end) {
        const char16_t unit = *in++;
        if (unit < 0x80) {
            // ASCII folds to its lower case: the first search over a long history folds
            // every preview, mostly ASCII, and the general lookup is several times slower.
            *out++ = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
        } else if (QChar::isHighSurrogate(unit) && in != end && QChar::isLowSurrogate(*in)) {
            const char32_t foldedPoint = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, *in++));
            if (QChar::requiresSurrogates(foldedPoint)) {
                *out++ = QChar::highSurrogate(foldedPoint);
                *out++ = QChar::lowSurrogate(foldedPoint);
            } else {
                *out++ = char16_t(foldedPoint);
            }
        } else {
            // A lone surrogate stays as it is, so that it still finds itself.
            *out++ = char16_t(QChar::toCaseFolded(char32_t(unit)));
        }
    }
    text.truncate(out - start);
    return text;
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

const QString& ClipboardSearchIndex::foldedPreview(const ClipboardRecord& record)
{
    auto found = folded_.find(record.id);
    const QString& preview = record.preview.text();
    if (found == folded_.end() || found->first != preview)
        found = folded_.insert(record.id, {preview, folded(preview)});
    return found->second;
}

bool ClipboardSearchIndex::previewContains(const ClipboardRecord& record, const QString& foldedNeedle)
{
    return containsFolded(foldedPreview(record), foldedNeedle);
}

std::size_t ClipboardSearchIndex::warm(const std::vector<ClipboardRecord>& items, std::size_t first,
                                       std::size_t budget)
{
    const std::size_t end = std::min(items.size(), first + ClipboardIdleWarmer::lookedPerCostly * budget);
    std::size_t position = first;
    for (; position < end && budget > 0; ++position) {
        const ClipboardRecord& record = items[position];
        // The searches look at the previews of captured kinds only.
        if (!isCapturedKind(record.kind) || holds(record))
            continue;
        foldedPreview(record);
        --budget;
    }
    return position;
}

bool ClipboardSearchIndex::holds(const ClipboardRecord& record) const
{
    const auto found = folded_.constFind(record.id);
    return found != folded_.cend() && found->first == record.preview.text();
}

void ClipboardSearchIndex::prune(const std::vector<ClipboardRecord>& items)
{
    if (static_cast<size_t>(folded_.size()) <= 2 * items.size() + 64)
        return;
    keepOnly(items);
}

void ClipboardSearchIndex::forget(const std::vector<QUuid>& gone, const std::vector<ClipboardRecord>& items)
{
    for (const QUuid& id : gone)
        folded_.remove(id);
    if (static_cast<size_t>(folded_.size()) > items.size())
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
