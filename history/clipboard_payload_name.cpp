/*
 * Parses a file name, given as UTF-16 or as bytes through one template, into the identifier and
 * extension key of a payload file, or returns nothing when the name does not have that form. The
 * name must be 36 characters of upper-case hex in 8-4-4-4-12 groups, then a dot, then an extension
 * that exactly matches a captured kind's. The hex digits are folded into two 64-bit halves and
 * unpacked into a QUuid without building a string.
 */
#include "history/clipboard_payload_name.h"

#include "history/clipboard_kind.h"

#include <cstring>

namespace kelmar {
namespace {

constexpr qsizetype payloadIdLength = 36;

template <typename Char>
std::optional<ClipboardPayloadName> ownPayloadNameOf(const Char* name, qsizetype size)
{
    // Requiring more than 37 characters also rejects an empty extension, so a name that ends right
    // at the dot fails here.
    if (size <= payloadIdLength + 1 || name[payloadIdLength] != Char('.'))
        return std::nullopt;
    const Char* extension = name + payloadIdLength + 1;
    const qsizetype extensionSize = size - payloadIdLength - 1;
    const auto is = [&](const char* text) {
        if (extensionSize != static_cast<qsizetype>(std::strlen(text)))
            return false;
        for (qsizetype i = 0; i < extensionSize; ++i)
            if (extension[i] != Char(text[i]))
                return false;
        return true;
    };
    ClipboardPayloadName payload;
    for (const ClipboardKind kind : allClipboardKinds)
        if (isCapturedKind(kind) && is(kindTraits(kind).extension))
            payload.extension = kindTraits(kind).extension[0];
    if (!payload.extension)
        return std::nullopt;
    // The 32 digits, read straight into the identifier's 128 bits.
    quint64 high = 0;
    quint64 low = 0;
    int digits = 0;
    for (qsizetype i = 0; i < payloadIdLength; ++i) {
        const auto c = name[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != Char('-'))
                return std::nullopt;
            continue;
        }
        unsigned value = 0;
        if (c >= Char('0') && c <= Char('9'))
            value = unsigned(c - Char('0'));
        else if (c >= Char('A') && c <= Char('F'))
            value = unsigned(c - Char('A')) + 10;
        else
            return std::nullopt;
        // Digits 0 to 15 go into high and 16 to 31 into low, each shifted in from the right, so
        // the first digit ends up in high's top four bits.
        quint64& half = digits++ < 16 ? high : low;
        half = (half << 4) | value;
    }
    // high's top 32 bits and its two lower 16-bit parts become the first three fields, and low's
    // eight bytes, most significant first, become the rest.
    payload.id = QUuid(uint(high >> 32), ushort(high >> 16), ushort(high), uchar(low >> 56), uchar(low >> 48),
                       uchar(low >> 40), uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8),
                       uchar(low));
    return payload;
}

} // namespace

std::optional<ClipboardPayloadName> ownPayloadName(QStringView fileName)
{
    return ownPayloadNameOf(fileName.utf16(), fileName.size());
}

std::optional<ClipboardPayloadName> ownPayloadName(QByteArrayView fileName)
{
    return ownPayloadNameOf(fileName.data(), fileName.size());
}

} // namespace kelmar
