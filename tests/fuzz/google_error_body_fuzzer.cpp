// The body of Google's answer to a refused request (Drive's error document, the token
// endpoint's error), made into the one line the backup's status shows, and into the
// reason the log keeps. The input is two bytes of HTTP status, then the body.
// Properties: the status text is one line of printable text naming the status, never
// longer than the cut allows, and never cut inside a character; the log's reason is a
// short word of letters, digits, '_', '-' and '.', and nothing else of the body.

#include "fuzz_support.h"

#include "drive/google_error_answer.h"

KELMAR_FUZZ_HARNESS(google_error_body)
{
    using namespace kelmar;
    if (size < 2)
        return 0;
    const int status = (int(data[0]) << 8 | data[1]) % 1000;
    const QByteArray body = fuzz::inputBytes(data + 2, size - 2);

    const QString text = googleAnswerText(status, body);
    const QString prefix = QStringLiteral("Google answered HTTP %1").arg(status);
    FUZZ_CHECK(text.startsWith(prefix));
    FUZZ_CHECK(text.size() <= prefix.size() + 2 + 300 + 1);
    for (const QChar character : text)
        FUZZ_CHECK(character.category() != QChar::Other_Control && character != QChar::LineSeparator
                   && character != QChar::ParagraphSeparator);
    FUZZ_CHECK(text == text.simplified());
    FUZZ_CHECK(text.isValidUtf16());

    const QString reason = googleAnswerReason(body);
    FUZZ_CHECK(reason.size() <= 64);
    for (const QChar character : reason)
        FUZZ_CHECK((character.isLetterOrNumber() && character.unicode() < 128) || character == u'_' || character == u'-'
                   || character == u'.');
    const QString logged = googleRefusalForLog(status, body);
    FUZZ_CHECK(logged == QStringLiteral("status %1, ").arg(status)
                   + (reason.isEmpty() ? QStringLiteral("no reason given") : QStringLiteral("reason ") + reason));
    return 0;
}
