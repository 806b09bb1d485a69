#pragma once

#include <QDateTime>

#include <compare>

namespace kelmar {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the form our stored
// records and backup archives use; kept as a double so it round-trips exactly.
struct Timestamp final {
    double secondsSinceReferenceDate = 0;

    // 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
    static constexpr double referenceDateUnixSeconds = 978307200.0;
    // The dates we accept: from 0001-01-01 00:00:00 UTC up to, not including,
    // 10000-01-01 00:00:00 UTC (Gregorian calendar), in seconds since the reference date.
    static constexpr double earliestSupported = -63113904000.0;
    static constexpr double endOfSupported = 252423993600.0;

    static Timestamp now();
    static Timestamp fromUnixSeconds(double seconds) { return {seconds - referenceDateUnixSeconds}; }
    static Timestamp fromDateTime(const QDateTime& dateTime);

    double unixSeconds() const { return secondsSinceReferenceDate + referenceDateUnixSeconds; }
    // Whether the time lies in the years 1 to 9999; false for NaN and the infinities.
    bool isSupported() const
    {
        return secondsSinceReferenceDate >= earliestSupported && secondsSinceReferenceDate < endOfSupported;
    }
    // The time in UTC; an invalid QDateTime for a time that is not supported.
    QDateTime toDateTime() const;
    Timestamp addingSeconds(double seconds) const { return {secondsSinceReferenceDate + seconds}; }

    auto operator<=>(const Timestamp&) const = default;
};

} // namespace kelmar
