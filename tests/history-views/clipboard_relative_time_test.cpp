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

// The moment a shown age changes its words: the next whole unit, or the next larger unit
// where that comes first.
TEST(ClipboardRelativeTime, SecondsUntilTheTextChanges)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const struct {
        double age; // seconds; negative: in the future
        double wait;
    } cases[] = {
        {0, 1},
        {0.25, 0.75},
        {59.5, 0.5},          // to "1 minute ago"
        {90, 30},             // to "2 minutes ago"
        {3599, 1},            // to "1 hour ago"
        {23 * 3600 + 10, 3590},
        {29 * 86400, 86400},  // "4 weeks ago" becomes "1 month ago" at 30 days, before 5 weeks
        {-10.5, 0.5},         // a clock set back: "in 10 seconds" at the next whole second
    };
    for (const auto& c : cases) {
        const QDateTime date = now.addMSecs(static_cast<qint64>(-c.age * 1000));
        EXPECT_NEAR(ClipboardRelativeTime::secondsUntilChange(date, now), c.wait, 1e-6) << c.age;
        // Just after that wait the text is another; just before, the same.
        if (c.age >= 0) {
            const QDateTime before = now.addMSecs(static_cast<qint64>(c.wait * 1000) - 5);
            const QDateTime after = now.addMSecs(static_cast<qint64>(c.wait * 1000) + 5);
            EXPECT_EQ(ClipboardRelativeTime::text(date, before, QStringLiteral("en")),
                      ClipboardRelativeTime::text(date, now, QStringLiteral("en"))) << c.age;
            EXPECT_NE(ClipboardRelativeTime::text(date, after, QStringLiteral("en")),
                      ClipboardRelativeTime::text(date, now, QStringLiteral("en"))) << c.age;
        }
    }
}

} // namespace
} // namespace kelmar
