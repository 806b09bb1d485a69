#include "history-views/clipboard_relative_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(RelativeTime, NamesTheLargestWholeUnitInTheLanguage)
{
    const QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
    struct Case {
        qint64 secondsAgo;
        const char* language;
        const char* expected;
    };
    for (const Case& example : {Case{300, "en", "5 minutes ago"}, Case{7200, "en", "2 hours ago"},
                                Case{86400 * 3, "en", "3 days ago"}, Case{300, "de", "vor 5 Minuten"},
                                Case{1, "en-GB", "1 second ago"}, Case{0, "en", "0 seconds ago"},
                                Case{-120, "en", "in 2 minutes"}}) {
        const QString text = ClipboardRelativeTime::text(now.addSecs(-example.secondsAgo), now, example.language);
        EXPECT_EQ(text.toStdString(), example.expected) << example.secondsAgo << " " << example.language;
    }
    EXPECT_FALSE(ClipboardRelativeTime::text(now.addSecs(-300), now, "ar").isEmpty());
}

} // namespace
} // namespace kelmar
