/*
 * Applies the program's decode limits: checks of stated sizes and bitmap bytes, and DecodingTurn,
 * which counts the memory large decodes hold in one process-wide DecodingMemory and makes a thread
 * wait until its bytes fit under maximumDecodingBytes.
 */
#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace kelmar::ImageDecodeLimit {

bool admits(const QSize& statedSize)
{
    if (!statedSize.isValid())
        return true;
    // Widening to qint64 keeps 65536 × 65536, beyond int's range, from overflowing before the
    // comparison.
    return qint64(statedSize.width()) * qint64(statedSize.height()) <= maximumPixels;
}

qint64 bitmapBytes(const QSize& size, QImage::Format format)
{
    if (!size.isValid())
        return 0;
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    // Each row takes whole 32-bit words.
    const qint64 rowBytes = (qint64(size.width()) * bits + 31) / 32 * 4;
    return rowBytes * size.height();
}

namespace {

// The decoding memory that turns hold now, and the threads waiting for room.
struct DecodingMemory {
    std::mutex mutex;
    std::condition_variable freed;
    qint64 held = 0;
    int waiting = 0;
};

DecodingMemory& decodingMemory()
{
    static DecodingMemory memory;
    return memory;
}

} // namespace

// Requests of at most 16 MiB take no turn; larger ones are capped at maximumDecodingBytes, so a
// turn always fits once nothing else is held. Two 300 MiB turns never overlap: 600 MiB exceeds 512
// MiB.
DecodingTurn::DecodingTurn(qint64 bytes) : bytes_(bytes > decodingBytesWithoutTurn ? std::min(bytes, maximumDecodingBytes) : 0)
{
    if (bytes_ == 0)
        return;
    DecodingMemory& memory = decodingMemory();
    std::unique_lock lock(memory.mutex);
    ++memory.waiting;
    memory.freed.wait(lock, [&] { return memory.held + bytes_ <= maximumDecodingBytes; });
    --memory.waiting;
    memory.held += bytes_;
}

DecodingTurn::~DecodingTurn()
{
    if (bytes_ == 0)
        return;
    DecodingMemory& memory = decodingMemory();
    {
        const std::lock_guard lock(memory.mutex);
        memory.held -= bytes_;
    }
    // All waiters wake, since the freed room may let several smaller turns in; each rechecks its
    // own predicate.
    memory.freed.notify_all();
}

qint64 DecodingTurn::heldBytes()
{
    DecodingMemory& memory = decodingMemory();
    const std::lock_guard lock(memory.mutex);
    return memory.held;
}

int DecodingTurn::waitingTurns()
{
    DecodingMemory& memory = decodingMemory();
    const std::lock_guard lock(memory.mutex);
    return memory.waiting;
}

bool offersBitmap(const QSize& size)
{
    return size.isValid() && qint64(size.width()) * qint64(size.height()) <= maximumOfferedBitmapPixels;
}

bool admitsEncoded(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return admits(QImageReader(&buffer).size());
}

bool admit(QImageReader& reader)
{
    // Set once, before the first decode of any thread reads it.
    static const bool applied = [] {
        QImageReader::setAllocationLimit(allocationLimitMiB);
        return true;
    }();
    (void)applied;
    return admits(reader.size());
}

} // namespace kelmar::ImageDecodeLimit
