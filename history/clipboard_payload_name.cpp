#include "history/clipboard_payload_name.h"

#include <QLatin1StringView>

namespace kelmar {
namespace {

constexpr qsizetype payloadIdLength = 36;

template <typename Char>
std::optional<ClipboardPayloadName> ownPayloadNameOf(const Char* name, qsizetype size)
{
    if (size != payloadIdLength + 4 || name[payloadIdLength] != Char('.'))
        return std::nullopt;
    const Char* extension = name + payloadIdLength + 1;
    const auto is = [extension](const char* text) {
        return extension[0] == Char(text[0]) && extension[1] == Char(text[1]) && extension[2] == Char(text[2]);
    };
    ClipboardPayloadName payload;
    if (is("txt"))
        payload.extension = 't';
    else if (is("rtf"))
        payload.extension = 'r';
    else if (is("png"))
        payload.extension = 'p';
    else
        return std::nullopt;
    char id[payloadIdLength];
    for (qsizetype i = 0; i < payloadIdLength; ++i) {
        const auto c = name[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool canonical = dash ? c == Char('-') : ((c >= Char('0') && c <= Char('9')) || (c >= Char('A') && c <= Char('F')));
        if (!canonical)
            return std::nullopt;
        id[i] = static_cast<char>(c);
    }
    payload.id = QUuid::fromString(QLatin1StringView(id, payloadIdLength));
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
