// The kelmar-clipboard: links the desktop hands the program: any web page can open one.
// Input: the link as UTF-8.
//
// Properties: a link that answers a sign-in is a callback by the account service's own
// test, begins exactly "kelmar-clipboard://auth-callback" and yields a code of 64
// lower-case hexadecimal digits; it answers only the attempt whose state it carries
// (never two attempts at once), and none that is 600 seconds old or from the future.

#include "fuzz_support.h"

#include "account/clipboard_account_service.h"
#include "account/reel_cloud_browser_attempt.h"

namespace {

using kelmar::ReelCloudBrowserAttempt;

ReelCloudBrowserAttempt attemptWithState(char digit, const QDateTime& createdAt)
{
    ReelCloudBrowserAttempt attempt;
    attempt.state = QString(64, QLatin1Char(digit));
    attempt.verifier = QString(64, QLatin1Char('f'));
    attempt.createdAt = createdAt;
    return attempt;
}

bool isLowerHexCode(const QString& code)
{
    return code.size() == 64 && std::all_of(code.begin(), code.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace

KELMAR_FUZZ_HARNESS(account_callback)
{
    const QString link = QString::fromUtf8(kelmar::fuzz::inputBytes(data, size));
    const QDateTime started = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const QDateTime now = started.addSecs(30);
    const ReelCloudBrowserAttempt waiting = attemptWithState('a', started);
    const ReelCloudBrowserAttempt other = attemptWithState('b', started);

    const auto code = waiting.code(link, now);
    const auto otherCode = other.code(link, now);
    FUZZ_CHECK(!(code && otherCode));
    for (const auto& answered : {code, otherCode}) {
        if (!answered)
            continue;
        FUZZ_CHECK(kelmar::ClipboardAccountService::isCallback(link));
        FUZZ_CHECK(link.startsWith(QStringLiteral("kelmar-clipboard://auth-callback")));
        FUZZ_CHECK(isLowerHexCode(*answered));
    }
    FUZZ_CHECK(!waiting.code(link, started.addSecs(600)));
    FUZZ_CHECK(!waiting.code(link, started.addSecs(-1)));
    // The same link gives the same answer.
    FUZZ_CHECK(waiting.code(link, now) == code);
    return 0;
}
