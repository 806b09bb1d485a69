#include "history/clipboard_text_start.h"

#include "history/clipboard_kind_handler.h"

#include <QStringDecoder>

#include <algorithm>

namespace kelmar {
namespace {

// At least two code units are shown, so that a surrogate pair always fits.
qsizetype shownStartLength(qsizetype length)
{
    return std::max<qsizetype>(length, 2);
}

// A UTF-16 code unit takes at most three bytes of UTF-8, so this many bytes hold more
// than `length` units unless they are the whole text.
qsizetype decodedStartBytes(qsizetype length)
{
    return 3 * length + 4;
}

// The first `length` code units of a text, one fewer when that would split a surrogate pair.
QString textStartCut(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    const qsizetype cut = text.at(length - 1).isHighSurrogate() ? length - 1 : length;
    return text.left(cut);
}

// The start of a UTF-8 text of `total` bytes from its first bytes (at least
// decodedStartBytes(length) + 1 of them, or all).
std::optional<ClipboardTextStart> textStartOfUtf8(QByteArrayView first, qint64 total, qsizetype length)
{
    // The cut goes before a byte that starts a sequence, so that the part decodes as it
    // does within the whole.
    qsizetype end = std::min(first.size(), decodedStartBytes(length));
    for (int back = 0; back < 3 && end < first.size() && (static_cast<uchar>(first[end]) & 0xC0) == 0x80; ++back)
        --end;
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString decoded = decoder(first.first(end));
    if (decoder.hasError())
        return std::nullopt;
    if (end == total && decoded.size() <= length)
        return ClipboardTextStart{std::move(decoded), true};
    return ClipboardTextStart{textStartCut(decoded, length), false};
}

} // namespace

std::optional<ClipboardTextStart> ClipboardTextStart::of(ClipboardKind kind, const QByteArray& payload,
                                                         qsizetype length)
{
    return handlerFor(kind).textStart(payload, length);
}

std::optional<ClipboardTextStart> ClipboardTextStart::ofUtf8(const QByteArray& payload, qsizetype length)
{
    return textStartOfUtf8(payload, payload.size(), shownStartLength(length));
}

ClipboardTextStart ClipboardTextStart::ofText(const QString& text, qsizetype length)
{
    length = shownStartLength(length);
    return ClipboardTextStart{textStartCut(text, length), text.size() <= length};
}

ClipboardTextStartGatherer::ClipboardTextStartGatherer(qsizetype length) : length_(shownStartLength(length)) {}

void ClipboardTextStartGatherer::add(QByteArrayView piece)
{
    // One byte past the decoded part tells whether the cut falls inside a sequence.
    const qsizetype wanted = decodedStartBytes(length_) + 1 - kept_.size();
    if (wanted > 0)
        kept_.append(piece.first(std::min(wanted, piece.size())));
    total_ += piece.size();
}

std::optional<ClipboardTextStart> ClipboardTextStartGatherer::finish() const
{
    return textStartOfUtf8(kept_, total_, length_);
}

} // namespace kelmar
