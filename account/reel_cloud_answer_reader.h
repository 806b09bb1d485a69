#pragma once

#include "account/reel_cloud_transport.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kelmar {

// Reads one HTTP/1.x answer of the account transport as its bytes arrive. Each byte is
// looked at once, and what is kept is the body so far and at most one unfinished line,
// so a server that streams without end can neither make the program hold more than the
// cap nor make it parse the same bytes again at each arrival. Every part of an answer
// has a budget of its own: the heads together (interim "100 Continue" heads included),
// the body (the cap), and the chunk framing together (size lines with their extensions,
// the line ends after each chunk, trailer fields). An answer that passes one is refused.
class ReelCloudAnswerReader final {
public:
    // No real answer's heads or chunk framing come near these; a server that sends more is
    // not speaking HTTP to us.
    static constexpr qsizetype maximumHeadBytes = 64 * 1024;
    static constexpr qsizetype maximumFramingBytes = 64 * 1024;
    static constexpr qsizetype maximumChunkSizeLine = 1024;

    explicit ReelCloudAnswerReader(qint64 maximumBodyBytes);

    // Reads the next bytes. The outcome once the answer is whole or cannot be read; nothing
    // while more bytes are needed. Bytes after the outcome are not looked at.
    std::optional<ReelCloudTransportOutcome> read(QByteArrayView bytes);
    // The server closed the connection: the answer that ends there, or a cut-off.
    ReelCloudTransportOutcome closed();

    bool hasReceivedAnything() const { return receivedAnything_; }
    // What the reader holds now: the body so far and the unfinished line.
    qint64 heldBytes() const { return body_.size() + line_.size(); }

private:
    enum class Stage { statusLine, headerLine, sizedBody, chunkSizeLine, chunkData, chunkEnd, trailerLine, bodyUntilClose, done };

    // A whole line of the stage it belongs to is taken.
    std::optional<ReelCloudTransportOutcome> takeLine();
    std::optional<ReelCloudTransportOutcome> takeStatusLine();
    std::optional<ReelCloudTransportOutcome> takeHeaderLine();
    std::optional<ReelCloudTransportOutcome> startBody();
    std::optional<ReelCloudTransportOutcome> takeChunkSizeLine();
    ReelCloudTransportOutcome answered();
    ReelCloudTransportOutcome end(ReelCloudTransportOutcome outcome);

    qint64 maximumBodyBytes_;
    Stage stage_ = Stage::statusLine;
    bool receivedAnything_ = false;
    QByteArray line_;
    qsizetype headBytes_ = 0;
    qsizetype framingBytes_ = 0;

    int status_ = 0;
    std::optional<QByteArray> contentLength_;
    bool chunked_ = false;
    bool lengthUntilClose_ = false;

    qint64 remaining_ = 0; // of the sized body, of the chunk, or of the line end after it
    QByteArray body_;
};

} // namespace kelmar
