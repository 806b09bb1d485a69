#include "history-views/clipboard_pro_filter.h"

#include "history-views/clipboard_code_style.h"
#include "history/clipboard_idle_warmer.h"
#include "platform/localized_text.h"
#include "platform/settings_registry.h"

#include <QHash>
#include <QUuid>

namespace kelmar {
namespace {

// Whether a text looks like code, remembered by its record's id and a digest of its
// preview (no text is kept): choosing the Code chip over thousands of records ran the
// code detection (regular expressions) on every one of them each time. GUI thread only,
// as the lists that filter are.
struct CodeVerdict {
    size_t previewDigest = 0;
    bool code = false;
};

QHash<QUuid, CodeVerdict>& codeVerdicts()
{
    static QHash<QUuid, CodeVerdict> known;
    return known;
}

size_t codeVerdictDigest(const ClipboardRecord& record)
{
    // Any seed but 0: with one, Qt hashes the text with its fast hash.
    return qHash(record.preview, 0x6b656c6d61720002);
}

// The verdict remembered for the record's preview as it is now, if any.
std::optional<bool> knownCodeVerdict(const ClipboardRecord& record, size_t digest)
{
    const QHash<QUuid, CodeVerdict>& known = codeVerdicts();
    if (const auto found = known.constFind(record.id); found != known.constEnd() && found->previewDigest == digest)
        return found->code;
    return std::nullopt;
}

bool detectedCodeVerdict(const ClipboardRecord& record, size_t digest)
{
    QHash<QUuid, CodeVerdict>& known = codeVerdicts();
    // Records that left the history leave their entries behind: forgotten in one go
    // once there are many more of them than a history can hold.
    if (known.size() > 2 * Settings::maximumItems.maximum)
        known.clear();
    const bool code = ClipboardCodeStyle::language(record.preview).has_value();
    known.insert(record.id, {digest, code});
    return code;
}

bool previewLooksLikeCode(const ClipboardRecord& record)
{
    const size_t digest = codeVerdictDigest(record);
    if (const std::optional<bool> known = knownCodeVerdict(record, digest))
        return *known;
    return detectedCodeVerdict(record, digest);
}

} // namespace

QString rawValue(ClipboardProFilter filter)
{
    switch (filter) {
    case ClipboardProFilter::all:
        return KELMAR_TEXT("All");
    case ClipboardProFilter::pinned:
        return KELMAR_AS_IS("Pinned"); // the chip's title is chipTitle()'s key
    case ClipboardProFilter::images:
        return KELMAR_TEXT("Images");
    case ClipboardProFilter::text:
        return KELMAR_TEXT("Text");
    case ClipboardProFilter::code:
        return KELMAR_TEXT("Code");
    }
    return KELMAR_TEXT("All");
}

QString chipTitle(ClipboardProFilter filter)
{
    // "Pinned" names pinned items here, not one item's state: a key of its own.
    return filter == ClipboardProFilter::pinned ? KELMAR_TEXT("Pinned|filter chip") : rawValue(filter);
}

std::optional<ClipboardProFilter> clipboardProFilterFromRawValue(const QString& raw)
{
    for (ClipboardProFilter filter : allClipboardProFilters) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

QString emptySymbol(ClipboardProFilter filter)
{
    switch (filter) {
    case ClipboardProFilter::all:
        return QStringLiteral("square.stack");
    case ClipboardProFilter::pinned:
        return QStringLiteral("pin");
    case ClipboardProFilter::images:
        return QStringLiteral("photo");
    case ClipboardProFilter::text:
        return QStringLiteral("text.alignleft");
    case ClipboardProFilter::code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    }
    return QStringLiteral("square.stack");
}

bool passes(const ClipboardRecord& record, ClipboardProFilter filter)
{
    switch (filter) {
    case ClipboardProFilter::all:
        return true;
    case ClipboardProFilter::pinned:
        return record.isPinned;
    case ClipboardProFilter::images:
        return isImageKind(record.kind);
    case ClipboardProFilter::text:
        return isTextKind(record.kind);
    case ClipboardProFilter::code:
        return isTextKind(record.kind) && previewLooksLikeCode(record);
    }
    return false;
}

std::size_t warmCodeVerdicts(const std::vector<ClipboardRecord>& records, std::size_t first, std::size_t budget)
{
    std::size_t detected = 0;
    std::size_t looked = 0;
    std::size_t position = first;
    for (; position < records.size() && detected < budget && looked < ClipboardIdleWarmer::lookedPerCostly * budget; ++position, ++looked) {
        const ClipboardRecord& record = records[position];
        if (!isTextKind(record.kind))
            continue;
        const size_t digest = codeVerdictDigest(record);
        if (knownCodeVerdict(record, digest))
            continue;
        (void)detectedCodeVerdict(record, digest);
        ++detected;
    }
    return position;
}

bool hasCodeVerdict(const ClipboardRecord& record)
{
    return knownCodeVerdict(record, codeVerdictDigest(record)).has_value();
}

std::vector<ClipboardRecord> applied(const std::vector<ClipboardRecord>& records, ClipboardProFilter filter)
{
    std::vector<ClipboardRecord> kept;
    kept.reserve(records.size());
    for (const ClipboardRecord& record : records) {
        if (passes(record, filter))
            kept.push_back(record);
    }
    return kept;
}

} // namespace kelmar
