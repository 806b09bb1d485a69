#include "platform/reply_size_cap.h"

#include "support/wait_until.h"

#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kelmar {
namespace {

// A reply that takes in body bytes as Qt's HTTP reply does while more deliveries are
// queued behind the one at hand: it holds them and signals nothing.
class SilentReply final : public QNetworkReply {
public:
    SilentReply()
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setFinished(false);
    }

    // The answer's head, with the length it announces (none when 0).
    void answer(qint64 announcedLength)
    {
        if (announcedLength > 0)
            setHeader(QNetworkRequest::ContentLengthHeader, announcedLength);
        Q_EMIT metaDataChanged();
    }
    void deliverSilently(const QByteArray& bytes) { held_ += bytes; }
    void reportProgress(qint64 received) { Q_EMIT downloadProgress(received, -1); }
    void finishWhole()
    {
        setFinished(true);
        Q_EMIT finished();
    }

    void abort() override
    {
        if (isFinished())
            return;
        aborted = true;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        Q_EMIT finished();
    }
    qint64 bytesAvailable() const override { return held_.size() + QNetworkReply::bytesAvailable(); }

    bool aborted = false;

protected:
    qint64 readData(char* data, qint64 maximum) override
    {
        const qint64 length = std::min<qint64>(maximum, held_.size());
        std::memcpy(data, held_.constData(), static_cast<size_t>(length));
        held_.remove(0, static_cast<qsizetype>(length));
        return length;
    }

private:
    QByteArray held_;
};

constexpr qint64 cap = 1000;

// However a reply passes its cap, with or without a signal, it is stopped; up to its cap
// it runs on. A reader's own takings count with what the reply still holds.
TEST(ReplySizeCap, StopsAReplyPastItsCapWhetherOrNotItSaysSo)
{
    struct Case {
        const char* name;
        qint64 announced; // 0: no length announced
        qint64 reportedProgress; // 0: no progress signal
        qint64 taken;
        qint64 held;
        bool stopped;
    };
    const Case cases[] = {
        {"held in silence past the cap", 0, 0, 0, cap + 1, true},
        {"taken and held in silence past the cap", 0, 0, cap - 10, 11, true},
        {"announced past the cap", cap + 1, 0, 0, 0, true},
        {"reported past the cap", 0, cap + 1, 0, 0, true},
        {"held up to the cap", 0, 0, 0, cap, false},
        {"taken and held up to the cap", cap, cap, cap - 10, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentReply reply;
        capReplySize(&reply, cap);
        reply.answer(c.announced);
        countBytesTakenFromReply(&reply, c.taken);
        reply.deliverSilently(QByteArray(static_cast<qsizetype>(c.held), 'k'));
        if (c.reportedProgress > 0)
            reply.reportProgress(c.reportedProgress);

        // A reply capped after this one and plainly past its cap has been stopped: by then
        // this one has been weighed as often.
        SilentReply later;
        capReplySize(&later, cap);
        later.answer(0);
        later.deliverSilently(QByteArray(cap + 1, 'k'));
        ASSERT_TRUE(testing::waitUntil([&] { return later.aborted; }, 10'000));

        EXPECT_EQ(reply.aborted, c.stopped);
        EXPECT_EQ(replyPassedSizeCap(&reply), c.stopped);
    }
}

// A reply whose last bytes came with its end, before any weighing, is weighed as it ends:
// its reader asks only whether it passed its cap.
TEST(ReplySizeCap, AReplyIsWeighedAsItEnds)
{
    for (const qint64 held : {cap, cap + 1}) {
        SCOPED_TRACE(held);
        SilentReply reply;
        capReplySize(&reply, cap);
        reply.answer(0);
        reply.deliverSilently(QByteArray(static_cast<qsizetype>(held), 'k'));
        reply.finishWhole();
        EXPECT_EQ(replyPassedSizeCap(&reply), held > cap);
    }
}

// A request waiting for its answer is not weighed: nothing ticks until the answer's head
// comes, and nothing after the reply ends.
TEST(ReplySizeCap, WeighsOnlyWhileAnAnswerComes)
{
    SilentReply reply;
    capReplySize(&reply, cap);
    const auto* weighing = reply.findChild<QTimer*>();
    ASSERT_NE(weighing, nullptr);
    EXPECT_FALSE(weighing->isActive());
    reply.answer(cap);
    EXPECT_TRUE(weighing->isActive());
    reply.abort();
    EXPECT_FALSE(weighing->isActive());
}

// A reader that finds more than it may take stops the reply itself; the abort waits for
// the signal at hand to return, and comes once.
TEST(ReplySizeCap, AReaderStopsTheReplyOnceAfterItsSignalReturns)
{
    SilentReply reply;
    capReplySize(&reply, cap);
    int finishedTimes = 0;
    QObject::connect(&reply, &QNetworkReply::finished, [&] { ++finishedTimes; });
    stopReplyPastSizeCap(&reply);
    stopReplyPastSizeCap(&reply);
    EXPECT_TRUE(replyPassedSizeCap(&reply));
    EXPECT_FALSE(reply.aborted);
    ASSERT_TRUE(testing::waitUntil([&] { return reply.aborted; }, 10'000));
    ASSERT_TRUE(testing::waitForPostedEvents());
    EXPECT_EQ(finishedTimes, 1);
}

} // namespace
} // namespace kelmar
