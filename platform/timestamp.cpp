#include "platform/timestamp.h"

#include <chrono>

namespace kelmar {

Timestamp Timestamp::now()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration<double>(system_clock::now().time_since_epoch());
    return fromUnixSeconds(sinceEpoch.count());
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime)
{
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Timestamp::toDateTime() const
{
    // Only a supported time converts: any other double (1e300, NaN, infinities) would
    // overflow the integer milliseconds.
    if (!isSupported())
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixSeconds() * 1000.0), Qt::UTC);
}

} // namespace kelmar
