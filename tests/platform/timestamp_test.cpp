/*
 * Checks Timestamp, a double count of seconds from 2001-01-01 UTC, on its conversion to QDateTime.
 * Every value, including infinities and NaN, converts without failing. Only values that fall in
 * years 1 to 9999 give a valid date, and isSupported agrees with that. Each valid date converts
 * back through fromDateTime to an equal Timestamp.
 */
#include "platform/timestamp.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(Timestamp, ConvertsEveryValueAndOnlyYears1To9999ToADate)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        double seconds;
        // For example, -1e9 seconds is about 31.7 years before 2001, which gives the 1969-04-24
        // row.
        QString utc; // ISO date and time; empty when no date
    };
    const Row rows[] = {
        {"the reference date", 0, u"2001-01-01T00:00:00.000Z"_s},
        {"a fraction", 787654321.125, u"2025-12-17T08:52:01.125Z"_s},
        {"before 1970", -1e9, u"1969-04-24T22:13:20.000Z"_s},
        {"first instant of year 1", Timestamp::earliestSupported, u"0001-01-01T00:00:00.000Z"_s},
        {"last millisecond of year 9999", Timestamp::endOfSupported - 0.001, u"9999-12-31T23:59:59.999Z"_s},
        {"a millisecond before year 1", Timestamp::earliestSupported - 0.001, {}},
        {"first instant of year 10000", Timestamp::endOfSupported, {}},
        {"1e300", 1e300, {}},
        {"-1e300", -1e300, {}},
        {"largest double", std::numeric_limits<double>::max(), {}},
        {"infinity", infinity, {}},
        {"minus infinity", -infinity, {}},
        {"NaN", std::nan(""), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Timestamp timestamp{row.seconds};
        const QDateTime converted = timestamp.toDateTime();
        EXPECT_EQ(timestamp.isSupported(), !row.utc.isEmpty());
        EXPECT_EQ(converted.isValid(), !row.utc.isEmpty());
        if (converted.isValid()) {
            EXPECT_EQ(converted.toString(Qt::ISODateWithMs), row.utc);
            // The round trip keeps milliseconds, as the 0.125 fraction row requires.
            EXPECT_EQ(Timestamp::fromDateTime(converted), timestamp);
        }
    }
}

} // namespace
} // namespace kelmar
