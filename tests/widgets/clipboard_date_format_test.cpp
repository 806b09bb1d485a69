#include "widgets/clipboard_date_format.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Each language writes the date its own way: no fixed pattern with a month name put
// where another language puts a number.
TEST(DateFormat, DateAndTimeFollowTheLanguage)
{
    // Noon UTC: the same calendar day in every time zone a test machine may use.
    const QDateTime moment(QDate(2024, 1, 5), QTime(12, 0, 0), QTimeZone::utc());
    struct Case {
        const char* language;
        const char* date;
    };
    for (const Case& example : {Case{"en", "Jan 5, 2024"}, Case{"de", "05.01.2024"}, Case{"ja", "2024/01/05"},
                                Case{"fr", "5 janv. 2024"}, Case{"zh-Hans", "2024年1月5日"}}) {
        SCOPED_TRACE(example.language);
        const QString text = ClipboardDateFormat::dateAndTime(moment, QString::fromUtf8(example.language));
        EXPECT_TRUE(text.contains(QString::fromUtf8(example.date))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1Char(':'))) << text.toStdString(); // the time is there too
    }
}

} // namespace
} // namespace kelmar
