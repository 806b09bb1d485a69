#pragma once

#include "history/clipboard_record.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace kelmar {

// The filter chips of the history window, in chip order. The raw value is the chip's
// English title.
enum class ClipboardProFilter { all, pinned, images, text, code };

// Every filter, in chip order.
inline constexpr std::array<ClipboardProFilter, 5> allClipboardProFilters{
    ClipboardProFilter::all, ClipboardProFilter::pinned, ClipboardProFilter::images, ClipboardProFilter::text,
    ClipboardProFilter::code};

// "All", "Pinned", "Images", "Text" or "Code".
QString rawValue(ClipboardProFilter filter);
// The chip's title: an English key, translated where it is shown.
QString chipTitle(ClipboardProFilter filter);
// Exactly one of the five raw values (case-sensitive); nothing otherwise.
std::optional<ClipboardProFilter> clipboardProFilterFromRawValue(const QString& raw);
// The symbol of the empty list under the filter.
QString emptySymbol(ClipboardProFilter filter);

// True when the record belongs under the filter. "Code" looks at the one-line preview
// only, so filtering never opens a payload file.
bool passes(const ClipboardRecord& record, ClipboardProFilter filter);
// Tells code from the records' previews ahead of the Code chip, from `first` on, at most
// `budget` detections (the verdicts passes() remembers); the position after the last
// record looked at.
std::size_t warmCodeVerdicts(const std::vector<ClipboardRecord>& records, std::size_t first, std::size_t budget);
// Whether the record's verdict, for its preview as it is now, is remembered.
bool hasCodeVerdict(const ClipboardRecord& record);
// Detections per idle turn: one may cost tens of microseconds, a slice well under 2 ms.
inline constexpr std::size_t codeVerdictsPerWarmSlice = 100;
// The records that pass, in their order.
std::vector<ClipboardRecord> applied(const std::vector<ClipboardRecord>& records, ClipboardProFilter filter);

} // namespace kelmar
