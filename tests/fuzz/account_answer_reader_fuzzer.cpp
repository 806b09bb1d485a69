// The HTTP/1.x answer of the vendor's account service as its bytes arrive
// (ReelCloudAnswerReader): status line, heads, a sized, chunked or open-ended body. The first
// input byte picks the body cap and whether the server closes the connection after the
// bytes, the second how many bytes arrive at a time; the rest is what the server sends.
// Properties: read whole or in pieces, the outcome is the same; the reader never holds
// more than the cap and the line budgets, and looks at nothing after its outcome; an answer
// is a final status (200-999) with a body within the cap; every other outcome has no body,
// and a cut-off says why.

#include "fuzz_support.h"

#include "account/reel_cloud_answer_reader.h"
#include "account/reel_cloud_transport.h"

#include <array>

KELMAR_FUZZ_HARNESS(account_answer_reader)
{
    using namespace kelmar;
    using Kind = ReelCloudTransportOutcome::Kind;
    if (size < 2)
        return 0;
    static constexpr std::array<qint64, 5> caps{0, 1, 16, 1000, 1 << 20};
    const qint64 cap = caps[data[0] % caps.size()];
    const bool closed = (data[0] & 0x80) != 0;
    const qsizetype piece = 1 + data[1];
    const QByteArray bytes = fuzz::inputBytes(data + 2, size - 2);

    const std::optional<ReelCloudTransportOutcome> whole = ReelCloudTransport::parseAnswer(bytes, closed, cap);

    ReelCloudAnswerReader reader(cap);
    // Neither the body nor an unfinished line may pass its budget.
    const qint64 mostHeld = cap + std::max(ReelCloudAnswerReader::maximumHeadBytes, ReelCloudAnswerReader::maximumFramingBytes);
    std::optional<ReelCloudTransportOutcome> pieces;
    qsizetype at = 0;
    for (; at < bytes.size() && !pieces; at += piece) {
        pieces = reader.read(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        FUZZ_CHECK(reader.heldBytes() <= mostHeld);
    }
    if (pieces) {
        // Whatever follows the outcome is not looked at.
        FUZZ_CHECK(!reader.read(QByteArrayView(bytes).sliced(std::min(at, bytes.size()))));
        FUZZ_CHECK(!reader.read("HTTP/1.1 200 OK\r\n\r\n"));
        FUZZ_CHECK(reader.heldBytes() == 0);
    } else if (closed) {
        pieces = reader.closed();
    }

    FUZZ_CHECK(whole.has_value() == pieces.has_value());
    if (!whole)
        return 0;
    FUZZ_CHECK(whole->kind == pieces->kind);
    FUZZ_CHECK(whole->status == pieces->status);
    FUZZ_CHECK(whole->body == pieces->body);
    if (whole->kind == Kind::answered) {
        FUZZ_CHECK(whole->status >= 200 && whole->status <= 999);
        FUZZ_CHECK(whole->body.size() <= cap);
    } else {
        FUZZ_CHECK(whole->body.isEmpty());
    }
    if (whole->kind == Kind::transferFailed)
        FUZZ_CHECK(!whole->reason.isEmpty());
    return 0;
}
