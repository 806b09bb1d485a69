#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>

namespace kelmar::ImageDecodeLimit {

bool admits(const QSize& statedSize)
{
    if (!statedSize.isValid())
        return true;
    return qint64(statedSize.width()) * qint64(statedSize.height()) <= maximumPixels;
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
