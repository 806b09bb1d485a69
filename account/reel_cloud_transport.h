#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

// One HTTP/1.1 request of the account REST client on a connection of its own, with
// exactly the header fields the caller names plus the two the protocol needs (Host, and
// Content-Length when there is a body). QNetworkAccessManager adds Accept-Language,
// Accept-Encoding and Connection to every request and cannot be told not to; the
// account service is promised exactly its five fields.
//
// TLS uses the trusted configuration with full peer verification. The answer is read as
// it arrives (ReelCloudAnswerReader): its body up to a cap, its heads and chunk framing
// within budgets of their own, the connection dropped past any of them; so a hostile
// server can neither make the program hold more than that nor keep it reading.
struct ReelCloudTransportRequest final {
    QUrl url; // https, or http on a loopback address (the origin setting allows nothing else)
    QByteArray method;
    QList<QPair<QByteArray, QByteArray>> headers; // sent in this order
    std::optional<QByteArray> body;
};

struct ReelCloudTransportOutcome final {
    enum class Kind {
        answered,       // an HTTP answer: status and body
        transferFailed, // no connection, TLS refused, cut off; `reason` says which
        notHttp,        // the server answered with something that is not HTTP/1.x
        tooLarge,       // the body passed the cap
        timedOut,       // no whole answer within the time allowed
    };

    Kind kind = Kind::transferFailed;
    int status = 0;
    QByteArray body;
    QString reason; // a phrase of ErrorDetail, to complete a sentence shown to the user
    // The most bytes of the answer held at once, in the reader and Qt's socket buffer.
    qint64 peakHeldBytes = 0;
};

namespace ReelCloudTransport {

// Sends the request and waits for the whole answer. `idleMilliseconds` ends a transfer
// that makes no progress for that long, `totalMilliseconds` one that takes longer.
QCoro::Task<ReelCloudTransportOutcome> send(ReelCloudTransportRequest request, int idleMilliseconds,
                                            int totalMilliseconds, qint64 maximumBodyBytes);

// The bytes that go on the wire for a request (exposed for tests).
QByteArray requestBytes(const ReelCloudTransportRequest& request);

// Reads an answer from the bytes received so far. Nothing while more bytes are needed;
// `closed` says the server has closed the connection (an answer without a length ends
// there). Exposed for table tests of hostile answers.
std::optional<ReelCloudTransportOutcome> parseAnswer(const QByteArray& received, bool closed, qint64 maximumBodyBytes);

} // namespace ReelCloudTransport
} // namespace kelmar
