#include "widgets/clipboard_date_format.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// The copy date names its month, abbreviated, in every language, and keeps the seconds:
// each language writes it its own way (order, punctuation, digits, clock).
TEST(DateFormat, TheCopyDateNamesItsMonthInTheLanguage)
{
    // Local times (the date is written in local time), away from any change of the clocks.
    const QDateTime evening(QDate(2026, 12, 16), QTime(19, 22, 27));
    const QDateTime morning(QDate(2024, 1, 5), QTime(9, 4, 5));
    struct Case {
        const char* language;
        const QDateTime& moment;
        const char* written;
    };
    const Case cases[] = {
        {"de", evening, "16. Dez. 2026, 19:22:27"},
        {"de", morning, "5. Jan. 2024, 09:04:05"},
        {"en", evening, "Dec 16, 2026, 7:22:27\u202fPM"},
        {"en", morning, "Jan 5, 2024, 9:04:05\u202fAM"},
        {"fr", evening, "16 déc. 2026, 19:22:27"},
        {"fr", morning, "5 janv. 2024, 09:04:05"},
        {"ru", evening, "16 дек. 2026\u202fг., 19:22:27"},
        {"ja", evening, "2026年12月16日 19:22:27"},
        {"ar", evening, "١٦ ديسمبر ٢٠٢٦، ٧:٢٢:٢٧ م"},
        {"zh-Hans", morning, "2024年1月5日 09:04:05"},
        {"es", evening, "16 dic 2026, 19:22:27"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.language);
        EXPECT_EQ(ClipboardDateFormat::dateAndTime(example.moment, QString::fromUtf8(example.language)),
                  QString::fromUtf8(example.written));
    }
}

} // namespace
} // namespace kelmar
