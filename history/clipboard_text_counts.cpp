#include "history/clipboard_text_counts.h"

#include <QStringDecoder>

#include <unicode/ubrk.h>

#include <algorithm>

namespace kelmar {
namespace {

// UTF-8 is decoded in pieces of at most about this many bytes.
constexpr qsizetype countedUtf8PieceLength = qsizetype(1) << 20;
// A character (one base and its marks) longer than this is counted where a piece ends
// rather than carried into the next: it only happens in made-up text, and carrying it
// would rescan it with every piece.
constexpr qsizetype longestCarriedCharacter = 4096;

bool isUtf8Continuation(char byte)
{
    return (static_cast<uchar>(byte) & 0xC0) == 0x80;
}

// How many bytes the sequence a lead byte starts has; 1 for bytes that start none (the
// decoder rejects those).
qsizetype utf8SequenceLength(char lead)
{
    const auto byte = static_cast<uchar>(lead);
    if (byte >= 0xF0)
        return 4;
    if (byte >= 0xE0)
        return 3;
    if (byte >= 0xC0)
        return 2;
    return 1;
}

// Where the last complete sequence of `bytes` ends: before a sequence its end cuts short.
qsizetype completeUtf8Length(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, bytes.size()); ++back) {
        const char byte = bytes[bytes.size() - back];
        if (isUtf8Continuation(byte))
            continue;
        return utf8SequenceLength(byte) > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

// The grapheme clusters of a text as Unicode defines them, through ICU. Qt 6.4's finder
// is no good for counting in pieces: in some scripts its clusters depend on a run of text
// of any length after them (a thousand "{" + U+030C are a thousand clusters, or two
// thousand once a U+0DDA follows), where a boundary here depends only on the text up to
// it, so a piece can start at any boundary.
class GraphemeBoundaries final {
public:
    explicit GraphemeBoundaries(QStringView text)
    {
        UErrorCode status = U_ZERO_ERROR;
        iterator_ = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status)) {
            if (iterator_)
                ubrk_close(iterator_);
            iterator_ = nullptr;
        }
        size_ = text.size();
    }
    ~GraphemeBoundaries()
    {
        if (iterator_)
            ubrk_close(iterator_);
    }
    GraphemeBoundaries(const GraphemeBoundaries&) = delete;
    GraphemeBoundaries& operator=(const GraphemeBoundaries&) = delete;

    // The next boundary after the start, up to the end; -1 after the end. Without ICU's
    // data every code unit is a cluster of its own (it is part of the system, as is Qt's).
    qsizetype next()
    {
        if (!iterator_)
            return at_ < size_ ? ++at_ : -1;
        const int32_t boundary = ubrk_next(iterator_);
        return boundary == UBRK_DONE ? -1 : qsizetype(boundary);
    }

private:
    UBreakIterator* iterator_ = nullptr;
    qsizetype size_ = 0;
    qsizetype at_ = 0;
};

// Counts `text` after what `carried` holds from the piece before; keeps the last
// grapheme cluster for the next piece unless this is the last: what follows may still
// belong to it (marks, a joiner and the emoji it joins, the second of a flag's letters).
void countTextPiece(QStringView piece, bool isLast, QString& carried, ClipboardTextCounts& counts, bool& inWord)
{
    QStringView text = piece;
    if (!carried.isEmpty()) {
        carried.append(piece);
        text = carried;
    }
    GraphemeBoundaries boundaries(text);
    qsizetype previous = 0;
    for (qsizetype boundary = boundaries.next(); boundary != -1; boundary = boundaries.next()) {
        if (boundary == text.size() && !isLast && boundary - previous <= longestCarriedCharacter)
            break;
        ++counts.characters;
        previous = boundary;
    }
    for (const QChar character : text.first(previous)) {
        const bool space = character.isSpace();
        if (!space && !inWord)
            ++counts.words;
        inWord = !space;
    }
    carried = text.sliced(previous).toString();
}

} // namespace

ClipboardTextCounts ClipboardTextCounts::of(QStringView text)
{
    ClipboardTextCounts counts;
    QString carried;
    bool inWord = false;
    countTextPiece(text, true, carried, counts, inWord);
    return counts;
}

std::optional<ClipboardTextCounts> ClipboardTextCounts::ofUtf8(QByteArrayView utf8)
{
    ClipboardUtf8TextCounter counter;
    counter.add(utf8);
    return counter.finish();
}

void ClipboardUtf8TextCounter::add(QByteArrayView bytes)
{
    if (!isUtf8_)
        return;
    // A sequence the last piece cut short is finished first, on its own.
    if (!unfinished_.isEmpty()) {
        qsizetype taken = 0;
        const qsizetype needed = utf8SequenceLength(unfinished_.front());
        while (taken < bytes.size() && unfinished_.size() + taken < needed && isUtf8Continuation(bytes[taken]))
            ++taken;
        unfinished_.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (bytes.isEmpty() && unfinished_.size() < needed)
            return; // still unfinished
        addDecodable(std::exchange(unfinished_, QByteArray()), false);
    }
    const qsizetype complete = completeUtf8Length(bytes);
    for (qsizetype start = 0; start < complete;) {
        qsizetype end = std::min(complete, start + countedUtf8PieceLength);
        for (int back = 0; back < 3 && end < complete && isUtf8Continuation(bytes[end]); ++back)
            --end;
        addDecodable(bytes.sliced(start, end - start), false);
        start = end;
    }
    unfinished_ = bytes.sliced(complete).toByteArray();
}

std::optional<ClipboardTextCounts> ClipboardUtf8TextCounter::finish()
{
    if (!unfinished_.isEmpty())
        isUtf8_ = false;
    if (!isUtf8_)
        return std::nullopt;
    addDecodable({}, true);
    return counts_;
}

void ClipboardUtf8TextCounter::addDecodable(QByteArrayView bytes, bool isLast)
{
    // Each piece starts and ends on whole sequences, so it decodes on its own exactly as
    // within the whole; a leading byte-order mark stays a character, as when the text is
    // read whole.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString piece = decoder(bytes);
    if (decoder.hasError()) {
        isUtf8_ = false;
        return;
    }
    countTextPiece(piece, isLast, carried_, counts_, inWord_);
}

} // namespace kelmar
