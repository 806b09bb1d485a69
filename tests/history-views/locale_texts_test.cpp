/*
 * Checks that the language tables built into the program agree with live ICU. For every interface
 * language, it compares relative-time phrases for each tabled unit and count, in both directions,
 * and date-and-time strings over a grid of moments against ICU formatters opened here. The helpers
 * open those formatters under unique_ptr deleters and turn their UTF-16 output into QString. An
 * ICU error becomes a non-fatal failure, so a test goes on and reports every mismatch. The last
 * test covers cases the tables lack, where the program's functions must still match ICU.
 */
#include "translations/clipboard_language.h"
#include "widgets/clipboard_date_format.h"
#include "history-views/clipboard_relative_time.h"
#include "translations/locale_date_pattern.h"
#include "translations/locale_texts.h"

#include <QTimeZone>

#include <unicode/udat.h>
#include <unicode/ureldatefmt.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// The texts the build took from ICU must be exactly what live ICU writes: ICU is the
// reference here, opened the way the program opened it before the tables existed.

namespace kelmar {
namespace {

namespace Layout = LocaleTextsLayout;

using LocaleTexts::icuLocale;

// Deleters let unique_ptr close each ICU handle on every exit path, including the early returns of
// a failed ASSERT.
struct RelativeFormatCloser {
    void operator()(URelativeDateTimeFormatter* formatter) const { ureldatefmt_close(formatter); }
};
struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

// Opens a long-style formatter with no capitalization context; formatNumeric below always writes
// the number, so a count of 1 past reads "1 day ago" and not "yesterday".
std::unique_ptr<URelativeDateTimeFormatter, RelativeFormatCloser> icuRelativeFormatter(const QByteArray& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<URelativeDateTimeFormatter, RelativeFormatCloser> formatter(
        ureldatefmt_open(locale.constData(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &status));
    // EXPECT rather than ASSERT because an ASSERT cannot return from a value-returning function;
    // callers assert the pointer themselves.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return formatter;
}

QString icuRelative(URelativeDateTimeFormatter* formatter, double offset, URelativeDateTimeUnit unit)
{
    UErrorCode status = U_ZERO_ERROR;
    std::array<UChar, 256> buffer{};
    // Only the returned length is taken from the buffer, so the zero-filled tail never reaches the
    // string.
    const int32_t length = ureldatefmt_formatNumeric(formatter, offset, unit, buffer.data(), buffer.size(), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

// In the default time zone, which ICU and Qt both take from the system.
std::unique_ptr<UDateFormat, DateFormatCloser> icuDateFormat(const QByteArray& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, DateFormatCloser> format(Layout::openDateFormat(locale.constData(), nullptr, &status));
    EXPECT_TRUE(format && U_SUCCESS(status)) << u_errorName(status);
    return format;
}

QString icuDate(const UDateFormat* format, const QDateTime& moment)
{
    UErrorCode status = U_ZERO_ERROR;
    std::array<UChar, 256> buffer{};
    // A UDate is milliseconds since the epoch held in a double, so the Qt milliseconds convert
    // directly.
    const int32_t length = udat_format(format, static_cast<UDate>(moment.toMSecsSinceEpoch()), buffer.data(),
                                       buffer.size(), nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

TEST(LocaleTexts, EveryInterfaceLanguageHasTables)
{
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases()) {
        SCOPED_TRACE(language.rawValue().toStdString());
        // Tables are looked up by the ICU locale name that the interface code maps to, and must
        // hold both the relative and the date texts.
        const Layout::Language* tables = LocaleTexts::language(icuLocale(language.rawValue()));
        ASSERT_NE(tables, nullptr);
        EXPECT_TRUE(tables->relativeKnown);
        EXPECT_TRUE(tables->dateKnown);
    }
}

TEST(LocaleTexts, RelativeTimesAreIcusForEveryCountInBothDirections)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases()) {
        const QString code = language.rawValue();
        const QByteArray locale = icuLocale(code);
        const auto formatter = icuRelativeFormatter(locale);
        ASSERT_TRUE(formatter);
        // The unit goes by index because LocaleTexts::relativeTime takes the position in
        // relativeUnits.
        for (int unitIndex = 0; unitIndex < static_cast<int>(Layout::relativeUnits.size()); ++unitIndex) {
            const Layout::RelativeUnit& unit = Layout::relativeUnits[static_cast<size_t>(unitIndex)];
            for (int count = unit.firstCount; count <= unit.lastCount; ++count)
                for (const bool past : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << code.toStdString() << " unit " << unitIndex << " count "
                                                    << count << (past ? " ago" : " ahead"));
                    // ICU writes the past of a count of 0 (-0.0) as the past: "0 seconds ago".
                    const double offset = past ? -static_cast<double>(count) : static_cast<double>(count);
                    const QString expected = icuRelative(formatter.get(), offset, unit.unit);
                    EXPECT_EQ(LocaleTexts::relativeTime(locale, unitIndex, count, past), expected);
                    // The same through the rows' function; the future's count of 0 is under a second ahead.
                    const qint64 milliseconds = static_cast<qint64>(count * unit.seconds * 1000) + (past ? 0 : 500);
                    const QDateTime date = now.addMSecs(past ? -milliseconds : milliseconds);
                    EXPECT_EQ(ClipboardRelativeTime::text(date, now, code), expected);
                }
        }
    }
}

TEST(LocaleTexts, DatesAreIcusForEveryLanguage)
{
    // Every month; the first, one- and two-digit and late days; the hours around midnight
    // and noon (where the day period changes and noon is named exactly at 12:00:00).
    std::vector<QDateTime> moments;
    // 3 years × 12 months × 4 days × 7 hours × 3 minutes × 3 seconds gives 9072 moments, all in
    // local time since no zone is given.
    for (const int year : {2000, 2024, 2099})
        for (int month = 1; month <= 12; ++month)
            for (const int day : {1, 9, 10, 28})
                for (const int hour : {0, 1, 9, 11, 12, 13, 23})
                    for (const int minute : {0, 5, 59})
                        for (const int second : {0, 5, 59})
                            moments.emplace_back(QDate(year, month, day), QTime(hour, minute, second));
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases()) {
        const QString code = language.rawValue();
        SCOPED_TRACE(code.toStdString());
        const QByteArray locale = icuLocale(code);
        const auto format = icuDateFormat(locale);
        ASSERT_TRUE(format);
        int differences = 0;
        for (const QDateTime& moment : moments) {
            const QString expected = icuDate(format.get(), moment);
            const QString written = LocaleDatePattern::format(moment, locale);
            // Every mismatch is counted, but only the first five per language are printed, so one
            // broken table cannot flood the log.
            if (written != expected && ++differences <= 5)
                ADD_FAILURE() << moment.toString(Qt::ISODate).toStdString() << ": " << written.toStdString()
                              << " instead of " << expected.toStdString();
        }
        EXPECT_EQ(differences, 0);
        // The detail pane's function takes any moment and writes it in local time.
        const QDateTime moment = moments[moments.size() / 2];
        EXPECT_EQ(ClipboardDateFormat::dateAndTime(moment.toUTC(), code), icuDate(format.get(), moment));
    }
}

TEST(LocaleTexts, WhatTheTablesDoNotHoldIsStillIcus)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
    // A language without tables (Esperanto), a count past the last tabled year.
    ASSERT_EQ(LocaleTexts::language("eo"), nullptr);
    {
        // Esperanto has no tables, so the relative text must come from ICU itself and still read
        // exactly as ICU writes it.
        const auto formatter = icuRelativeFormatter("eo");
        EXPECT_EQ(ClipboardRelativeTime::text(now.addSecs(-300), now, "eo"),
                  icuRelative(formatter.get(), -5, UDAT_REL_UNIT_MINUTE));
    }
    {
        const auto formatter = icuRelativeFormatter("en");
        // 150 × 31536000 s is 150 years of 365 days, a count past the last one the tables hold.
        const QDateTime longAgo = now.addSecs(-150LL * 31536000);
        EXPECT_EQ(ClipboardRelativeTime::text(longAgo, now, "en"),
                  icuRelative(formatter.get(), -150, UDAT_REL_UNIT_YEAR));
        EXPECT_EQ(ClipboardRelativeTime::text(longAgo, now, "en"), "150 years ago");
    }
    // Dates: the language without tables, a year before the tabled ones.
    const QDateTime moment(QDate(2024, 3, 9), QTime(13, 5, 59));
    // A null string from the tables means they hold nothing for the case, and dateAndTime must
    // then produce ICU's own text.
    EXPECT_TRUE(LocaleDatePattern::format(moment, "eo").isNull());
    EXPECT_EQ(ClipboardDateFormat::dateAndTime(moment, "eo"), icuDate(icuDateFormat("eo").get(), moment));
    // 1850 lies before every tabled year, so the Thai tables are bypassed for this moment as well.
    const QDateTime early(QDate(1850, 3, 9), QTime(13, 5, 59), QTimeZone::utc());
    EXPECT_TRUE(LocaleDatePattern::format(early, "th").isNull());
    EXPECT_EQ(ClipboardDateFormat::dateAndTime(early, "th"), icuDate(icuDateFormat("th").get(), early));
}

} // namespace
} // namespace kelmar
