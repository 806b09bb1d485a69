/*
 * Checks the one-line wire form of the requests one start of the program sends to an instance that
 * already runs. encoded() writes a message as a single newline-terminated line, and parse() reads
 * that line back without its newline. Round trips tie the two together. The writing side is then
 * made to refuse what the reading side refuses: no URLs, bad URL shapes, control characters,
 * overlong text and more than eight URLs.
 */
#include "platform/single_instance_message.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(SingleInstanceMessage, RequestsSurviveTheLineExactly)
{
    const std::vector<SingleInstanceMessage> messages = {
        SingleInstanceMessage::activate(),
        SingleInstanceMessage::open({QStringLiteral("kelmar-clipboard://auth-callback?code=a1&state=b2")}),
        // Letter case, spaces, "%" and text outside ASCII arrive as written.
        SingleInstanceMessage::open({QStringLiteral("Kelmar-Clipboard://AUTH-callback/x y?q=%41"),
                                     QStringLiteral("mailto:zoë@example.org")}),
    };
    for (const SingleInstanceMessage& message : messages) {
        // encoded() returns an optional, and an empty one means the message breaks the line's
        // rules, as the third test shows.
        const auto line = message.encoded();
        ASSERT_TRUE(line);
        ASSERT_TRUE(line->endsWith('\n'));
        EXPECT_EQ(line->count('\n'), 1);
        // chopped(1) drops the trailing newline, because parse() takes only the body of a line, as
        // a reader that splits on newlines would hand it over.
        const auto parsed = SingleInstanceMessage::parse(QByteArrayView(*line).chopped(1));
        ASSERT_TRUE(parsed) << line->constData();
        EXPECT_EQ(*parsed, message);
    }
}

TEST(SingleInstanceMessage, MalformedLinesAreRefused)
{
    // The URL alone is maximumLength letters, so the whole line exceeds the limit however the
    // prefix is counted.
    const QByteArray tooLong = "open kelmar-clipboard://auth-callback?code=" + QByteArray(SingleInstanceMessage::maximumLength, 'a');
    const std::vector<QByteArray> lines = {
        "",
        "activate ",
        " activate",
        "activate now",
        "ACTIVATE",
        "open",
        "open ",
        "open  kelmar-clipboard://x",
        "open no-scheme-here",
        "open 1http://digit-first",
        "open kelmar-clipboard://x%0Ainjected",      // a control character once decoded
        "open kelmar-clipboard://x%FF",              // not UTF-8
        "open a: b: c: d: e: f: g: h: i:",          // nine URLs
        "quit",
        "activate\tx",
        QByteArray("activate\0", 9),
        tooLong,
    };
    for (const QByteArray& line : lines)
        EXPECT_FALSE(SingleInstanceMessage::parse(line)) << line.constData();
}

TEST(SingleInstanceMessage, MessagesThatBreakTheRulesAreNotWritten)
{
    // These are the same cases parse() refuses on the reading side: no URLs, no scheme, a newline
    // inside, an overlong URL and nine URLs.
    EXPECT_FALSE(SingleInstanceMessage::open({}).encoded());
    EXPECT_FALSE(SingleInstanceMessage::open({QStringLiteral("not a url")}).encoded());
    EXPECT_FALSE(SingleInstanceMessage::open({QStringLiteral("x:a\nb")}).encoded());
    EXPECT_FALSE(SingleInstanceMessage::open({QStringLiteral("x:") + QString(9000, QLatin1Char('a'))}).encoded());
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << QStringLiteral("x:%1").arg(i);
    EXPECT_FALSE(SingleInstanceMessage::open(nine).encoded());
}

} // namespace
} // namespace kelmar
