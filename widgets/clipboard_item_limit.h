#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kelmar {

// The item-limit choices of the Clipboard section and the reading of a custom limit.
namespace ClipboardItemLimit {

inline constexpr std::array<int, 6> options{50, 100, 200, 300, 500, 1000};

bool isOption(int limit);

// A custom limit typed by the user: an optional "+" or "-" and decimal digits, nothing
// else (no blanks, no separators), from 50 to 5000; nothing for any other text.
std::optional<int> parseCustom(const QString& text);

// The same reading with other bounds: a whole decimal number with an optional sign,
// from `minimum` to `maximum`; nothing for any other text.
std::optional<int> parseWholeNumber(const QString& text, int minimum, int maximum);

// A byte count in steps of 1000 ("bytes", "KB", "MB", "GB", "TB"), written with a point
// and one decimal (none for bytes) whatever the interface language.
QString formattedBytes(qint64 bytes);

} // namespace ClipboardItemLimit

} // namespace kelmar
