#include "history-views/clipboard_pro_filter.h"

#include "history-views/clipboard_code_style.h"
#include "platform/localized_text.h"

namespace kelmar {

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
        return isTextKind(record.kind) && ClipboardCodeStyle::language(record.preview).has_value();
    }
    return false;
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
