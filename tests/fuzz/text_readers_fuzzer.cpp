// The readers of a long stored text that never hold it whole: the sealed file read a piece
// at a time (readInPieces), the first part of the text gathered from those pieces, and its
// characters and words counted piece by piece. The input is two bytes (how much of the
// start is asked for, and where the pieces are cut), then the content.
// Properties: a file sealed from the content is given back piece by piece exactly; the
// same bytes as a file of their own are judged as peek() judges them (opened, plain, or
// the same failure) and give nothing unless opened; the start gathered from pieces and
// the counts made from pieces equal those made from the whole, whatever the cuts.

#include "fuzz_support.h"
#include "history_key.h"

#include "history/clipboard_secure_storage.h"
#include "history/clipboard_text_counts.h"
#include "history/clipboard_text_start.h"

#include <QStringDecoder>

namespace {

using namespace kelmar;

// The pieces a reader hands on, cut every `step` bytes (1 to 16).
template <typename Take>
void cutIntoPieces(const QByteArray& bytes, int step, Take take)
{
    for (qsizetype at = 0; at < bytes.size(); at += step)
        take(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(step, bytes.size() - at)));
}

bool isStrictUtf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    (void)QString(decoder(bytes));
    return !decoder.hasError();
}

} // namespace

KELMAR_FUZZ_HARNESS(text_readers)
{
    fuzz::installHistoryKey();
    if (size < 2)
        return 0;
    const qsizetype startLength = data[0] * 3;
    const int step = 1 + data[1] % 16;
    const QByteArray content = fuzz::inputBytes(data + 2, size - 2);

    // The counts.
    const auto whole = ClipboardTextCounts::ofUtf8(content);
    FUZZ_CHECK(whole.has_value() == isStrictUtf8Text(content));
    if (whole)
        FUZZ_CHECK(*whole == ClipboardTextCounts::of(QString::fromUtf8(content)));
    ClipboardUtf8TextCounter counter;
    cutIntoPieces(content, step, [&](QByteArrayView piece) { counter.add(piece); });
    FUZZ_CHECK(counter.finish() == whole);

    // The start.
    const auto start = ClipboardTextStart::of(ClipboardKind::text, content, startLength);
    ClipboardTextStartGatherer gatherer(startLength);
    cutIntoPieces(content, step, [&](QByteArrayView piece) { gatherer.add(piece); });
    const auto gathered = gatherer.finish();
    FUZZ_CHECK(gathered.has_value() == start.has_value());
    if (start) {
        FUZZ_CHECK(gathered->text == start->text && gathered->isWhole == start->isWhole);
        // At least two code units are given, so that a surrogate pair always fits.
        FUZZ_CHECK(start->text.size() <= std::max(startLength, qsizetype(2)) || start->isWhole);
        if (whole)
            FUZZ_CHECK(QString::fromUtf8(content).startsWith(start->text));
    }
    (void)ClipboardTextStart::of(ClipboardKind::richText, content, startLength);

    // Sealed, then read in pieces.
    const QString folder = fuzz::freshFolder(QStringLiteral("text-readers"));
    const QString sealedPath = folder + QStringLiteral("/sealed.txt");
    FUZZ_CHECK(bool(ClipboardSecureStorage::write(content, sealedPath)));
    QByteArray pieces;
    const auto opened = ClipboardSecureStorage::readInPieces(sealedPath, [&](QByteArrayView piece) { pieces.append(piece); });
    FUZZ_CHECK(opened && *opened == ClipboardSecureStorage::PieceReading::opened);
    FUZZ_CHECK(pieces == content);

    // The content as a file of its own, judged as peek() judges it.
    const QString rawPath = folder + QStringLiteral("/raw.txt");
    fuzz::writeFile(rawPath, content);
    QByteArray given;
    const auto reading = ClipboardSecureStorage::readInPieces(rawPath, [&](QByteArrayView piece) { given.append(piece); });
    const auto peeked = ClipboardSecureStorage::peek(rawPath);
    FUZZ_CHECK(bool(reading) == bool(peeked));
    if (!peeked) {
        FUZZ_CHECK(reading.error().code == peeked.error().code);
    } else if (peeked->isSealed) {
        FUZZ_CHECK(*reading == ClipboardSecureStorage::PieceReading::opened);
        FUZZ_CHECK(given == peeked->plaintext);
    } else {
        FUZZ_CHECK(*reading == ClipboardSecureStorage::PieceReading::notSealed);
        FUZZ_CHECK(given.isEmpty());
    }
    return 0;
}
