/*
 * Parses an HTTP/1.x answer from bytes fed in pieces of any size, keeping its place in stage_
 * between calls. read() walks the stages (status line, headers, then a sized, chunked or
 * until-close body) and returns an outcome once the answer is complete or malformed, and closed()
 * is called when the connection ends. Heads, framing lines and the body each draw on their own
 * byte limit, so a peer that keeps sending is cut off. Every outcome passes through end(), which
 * marks the reader done so that later reads give nothing.
 */
#include "account/reel_cloud_answer_reader.h"

#include "platform/error_detail.h"
#include "platform/log_categories.h"

#include <algorithm>

namespace kelmar {
namespace {

using Outcome = ReelCloudTransportOutcome;

Outcome outcomeOf(Outcome::Kind kind, QString reason = {})
{
    Outcome outcome;
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    return outcome;
}

bool isAnswerDecimal(const QByteArray& text)
{
    // At most 18 digits, so any accepted value fits in a qint64.
    if (text.isEmpty() || text.size() > 18)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// The size of a chunk from its size line; its extensions (after ';') mean nothing to us.
std::optional<qint64> chunkSizeOf(QByteArray line)
{
    if (const qsizetype extension = line.indexOf(';'); extension >= 0)
        line.truncate(extension);
    line = line.trimmed();
    // At most 15 hex digits stay below 2^60, so the conversion cannot overflow; "1a; name=v" gives
    // 26.
    if (line.isEmpty() || line.size() > 15)
        return std::nullopt;
    bool ok = false;
    const qint64 size = line.toLongLong(&ok, 16);
    if (!ok || size < 0)
        return std::nullopt;
    return size;
}

// Whether what has arrived of a status line can still be one.
bool startsLikeStatusLine(const QByteArray& line)
{
    static constexpr QByteArrayView prefix("HTTP/");
    // Compares only as much as has arrived: "HT" still passes and "HX" fails at once, so a peer
    // not speaking HTTP is refused before its first line is whole.
    const qsizetype compared = std::min(line.size(), prefix.size());
    return QByteArrayView(line).first(compared) == prefix.first(compared);
}

enum class LinePart { partial, whole, tooLong };

// Gathers into `line` the bytes up to the next line feed (a CR before it is dropped). The
// line may not pass `limit`, and every byte taken counts against `budget`.
LinePart gatherInto(QByteArray& line, QByteArrayView bytes, qsizetype& at, qsizetype limit, qsizetype& budget,
                    qsizetype budgetLimit)
{
    const char* begin = bytes.data() + at;
    const char* stop = bytes.data() + bytes.size();
    const char* newline = std::find(begin, stop, '\n');
    const bool whole = newline != stop;
    // taken includes the line feed and is counted against both the line limit and the budget
    // before anything is appended; with an empty line, "abc\r\n" takes 5 bytes and leaves "abc".
    const qsizetype taken = (whole ? newline + 1 : stop) - begin;
    budget += taken;
    if (budget > budgetLimit || line.size() + taken > limit)
        return LinePart::tooLong;
    line.append(begin, whole ? taken - 1 : taken);
    at += taken;
    if (!whole)
        return LinePart::partial;
    if (line.endsWith('\r'))
        line.chop(1);
    return LinePart::whole;
}

} // namespace

ReelCloudAnswerReader::ReelCloudAnswerReader(qint64 maximumBodyBytes) : maximumBodyBytes_(maximumBodyBytes) {}

std::optional<ReelCloudTransportOutcome> ReelCloudAnswerReader::read(QByteArrayView bytes)
{
    if (stage_ == Stage::done)
        return std::nullopt;
    if (!bytes.isEmpty())
        receivedAnything_ = true;
    const auto notHttp = [this] { return end(outcomeOf(Outcome::Kind::notHttp)); };
    qsizetype at = 0;
    // One call may cross several stages; at carries the position in bytes from one stage to the
    // next.
    while (at < bytes.size()) {
        switch (stage_) {
        case Stage::statusLine:
        case Stage::headerLine:
        case Stage::chunkSizeLine:
        case Stage::trailerLine: {
            // Heads count against the head budget, size lines and trailers against the framing's.
            const bool head = stage_ == Stage::statusLine || stage_ == Stage::headerLine;
            // A chunk size line has its own short limit but still draws on the framing budget.
            const qsizetype longest = stage_ == Stage::chunkSizeLine ? maximumChunkSizeLine
                                      : head                         ? maximumHeadBytes
                                                                     : maximumFramingBytes;
            qsizetype& spent = head ? headBytes_ : framingBytes_;
            const LinePart part = gatherInto(line_, bytes, at, longest, spent, head ? maximumHeadBytes : maximumFramingBytes);
            // A status line is checked as it grows, not only once it is whole.
            if (part == LinePart::tooLong || (stage_ == Stage::statusLine && !startsLikeStatusLine(line_)))
                return notHttp();
            if (part == LinePart::partial)
                return std::nullopt;
            if (auto outcome = takeLine())
                return outcome;
            break;
        }
        case Stage::sizedBody:
        case Stage::chunkData: {
            // Takes only what the body still needs; for a sized body, bytes after its end in the
            // same piece are never read.
            const qsizetype taken = static_cast<qsizetype>(std::min<qint64>(remaining_, bytes.size() - at));
            body_.append(bytes.sliced(at, taken));
            at += taken;
            remaining_ -= taken;
            if (remaining_ > 0)
                return std::nullopt;
            if (stage_ == Stage::sizedBody)
                return end(answered());
            stage_ = Stage::chunkEnd;
            // Two bytes, CR then LF, must follow each chunk's data.
            remaining_ = 2;
            break;
        }
        case Stage::chunkEnd: {
            // Exactly CR LF after each chunk's data.
            if (bytes.at(at) != (remaining_ == 2 ? '\r' : '\n') || ++framingBytes_ > maximumFramingBytes)
                return notHttp();
            ++at;
            if (--remaining_ == 0)
                stage_ = Stage::chunkSizeLine;
            break;
        }
        case Stage::bodyUntilClose: {
            // At most one byte past the limit is taken, just enough to tell it was passed: with a
            // limit of 10 and 8 bytes held, up to 3 are appended and an 11th byte gives tooLarge.
            const qsizetype taken = std::min<qsizetype>(bytes.size() - at, maximumBodyBytes_ - body_.size() + 1);
            body_.append(bytes.sliced(at, taken));
            at += taken;
            if (body_.size() > maximumBodyBytes_)
                return end(outcomeOf(Outcome::Kind::tooLarge));
            break;
        }
        case Stage::done:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

ReelCloudTransportOutcome ReelCloudAnswerReader::closed()
{
    // Only a body without a length ends normally at close; in any other stage the answer was cut
    // short.
    if (stage_ == Stage::bodyUntilClose)
        return end(answered());
    return end(outcomeOf(Outcome::Kind::transferFailed,
                         ErrorDetail::socket(QAbstractSocket::RemoteHostClosedError,
                                             QStringLiteral("The connection closed before the whole answer arrived."),
                                             lcAccount())));
}

std::optional<ReelCloudTransportOutcome> ReelCloudAnswerReader::takeLine()
{
    switch (stage_) {
    case Stage::statusLine:
        return takeStatusLine();
    case Stage::headerLine:
        return takeHeaderLine();
    case Stage::chunkSizeLine:
        return takeChunkSizeLine();
    case Stage::trailerLine:
        // Trailer fields are not used; the empty line ends the answer.
        if (line_.isEmpty())
            return end(answered());
        // Trailer lines are read and dropped.
        line_.clear();
        return std::nullopt;
    case Stage::sizedBody:
    case Stage::chunkData:
    case Stage::chunkEnd:
    case Stage::bodyUntilClose:
    case Stage::done:
        break;
    }
    return std::nullopt;
}

std::optional<ReelCloudTransportOutcome> ReelCloudAnswerReader::takeStatusLine()
{
    const QList<QByteArray> parts = line_.split(' ');
    line_.clear();
    // Only HTTP/1.1 and HTTP/1.0 with a three-digit code pass; the reason phrase may be missing.
    if (parts.size() < 2 || !(parts.at(0) == "HTTP/1.1" || parts.at(0) == "HTTP/1.0") || parts.at(1).size() != 3
        || !isAnswerDecimal(parts.at(1)))
        return end(outcomeOf(Outcome::Kind::notHttp));
    status_ = parts.at(1).toInt();
    // 101 would switch protocols, which this reader cannot follow.
    if (status_ < 100 || status_ == 101)
        return end(outcomeOf(Outcome::Kind::notHttp));
    // Header state is reset at each status line, so the headers of an interim answer do not carry
    // over into the final one.
    contentLength_.reset();
    chunked_ = false;
    lengthUntilClose_ = false;
    stage_ = Stage::headerLine;
    return std::nullopt;
}

std::optional<ReelCloudTransportOutcome> ReelCloudAnswerReader::takeHeaderLine()
{
    if (line_.isEmpty()) {
        // Interim answers (100 Continue and the like) come before the real one.
        if (status_ < 200) {
            // "HTTP/1.1 100 Continue", its headers and an empty line send the reader back to wait
            // for the next status line.
            stage_ = Stage::statusLine;
            return std::nullopt;
        }
        return startBody();
    }
    const QByteArray line = std::exchange(line_, {});
    const qsizetype colon = line.indexOf(':');
    // A line with no colon, an empty name, or a leading space or tab (a folded continuation) is
    // refused.
    if (colon <= 0 || line.at(0) == ' ' || line.at(0) == '\t')
        return end(outcomeOf(Outcome::Kind::notHttp));
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        // A repeated Content-Length must have the same text: "12" twice passes, "12" then "13"
        // does not.
        if (!isAnswerDecimal(value) || (contentLength_ && *contentLength_ != value))
            return end(outcomeOf(Outcome::Kind::notHttp));
        contentLength_ = value;
    } else if (name == "transfer-encoding") {
        const QList<QByteArray> codings = value.toLower().split(',');
        // Only the last coding decides: "gzip, chunked" is chunked, while "gzip" alone makes the
        // body run until close.
        chunked_ = codings.last().trimmed() == "chunked";
        lengthUntilClose_ = !chunked_;
    }
    return std::nullopt;
}

std::optional<ReelCloudTransportOutcome> ReelCloudAnswerReader::startBody()
{
    // These statuses carry no body whatever the headers say.
    if (status_ == 204 || status_ == 304)
        return end(answered());
    // Chunked framing wins over any Content-Length.
    if (chunked_) {
        stage_ = Stage::chunkSizeLine;
        return std::nullopt;
    }
    if (contentLength_ && !lengthUntilClose_) {
        // The text has at most 18 digits, so the conversion cannot overflow.
        const qint64 length = contentLength_->toLongLong();
        if (length > maximumBodyBytes_)
            return end(outcomeOf(Outcome::Kind::tooLarge));
        if (length == 0)
            return end(answered());
        remaining_ = length;
        stage_ = Stage::sizedBody;
        return std::nullopt;
    }
    // No length: the answer ends when the server closes the connection.
    stage_ = Stage::bodyUntilClose;
    return std::nullopt;
}

std::optional<ReelCloudTransportOutcome> ReelCloudAnswerReader::takeChunkSizeLine()
{
    const auto size = chunkSizeOf(std::exchange(line_, {}));
    if (!size)
        return end(outcomeOf(Outcome::Kind::notHttp));
    // The limit covers all chunks together: with a limit of 100 and 60 bytes held, a chunk of 41
    // is too large.
    if (*size > maximumBodyBytes_ - body_.size())
        return end(outcomeOf(Outcome::Kind::tooLarge));
    // A zero-size chunk ends the data; trailer lines follow until an empty one.
    if (*size == 0) {
        stage_ = Stage::trailerLine;
        return std::nullopt;
    }
    remaining_ = *size;
    stage_ = Stage::chunkData;
    return std::nullopt;
}

ReelCloudTransportOutcome ReelCloudAnswerReader::answered()
{
    Outcome outcome = outcomeOf(Outcome::Kind::answered);
    outcome.status = status_;
    // The body is moved out, leaving the buffer empty.
    outcome.body = std::exchange(body_, {});
    return outcome;
}

ReelCloudTransportOutcome ReelCloudAnswerReader::end(ReelCloudTransportOutcome outcome)
{
    stage_ = Stage::done;
    // Buffers are released on every outcome, and stage done makes read() return nothing from here
    // on.
    line_ = QByteArray();
    body_ = QByteArray();
    return outcome;
}

} // namespace kelmar
