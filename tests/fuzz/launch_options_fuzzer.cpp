// The program's command line: the desktop passes the links it opens (any web page can
// make it open one), the watchdog and the autostart entry pass the two switches.
// Input: the arguments, separated by zero bytes.
//
// Properties: each switch counts exactly when it is given as written; the URLs are
// arguments given, in their order, absolute, no switch, at most the most a message
// carries; a start with a URL is a background start (a link never shows a window on
// its own); what a second start hands over is its URLs, else a request to come forward
// unless it started in the background, and it survives the trip to the running one.

#include "fuzz_support.h"

#include "app/clipboard_launch_options.h"

namespace {

using kelmar::ClipboardLaunchOptions;
using kelmar::SingleInstanceMessage;

} // namespace

KELMAR_FUZZ_HARNESS(launch_options)
{
    QStringList arguments;
    for (const QByteArray& part : kelmar::fuzz::inputBytes(data, size).split('\0'))
        arguments.append(QString::fromUtf8(part));
    const ClipboardLaunchOptions options = ClipboardLaunchOptions::parse(arguments);

    const QString background = QString::fromLatin1(ClipboardLaunchOptions::backgroundLaunchArgument);
    const QString popover = QString::fromLatin1(ClipboardLaunchOptions::showPopoverArgument);
    FUZZ_CHECK(options.showPopover == arguments.contains(popover));
    FUZZ_CHECK(options.backgroundLaunch == (arguments.contains(background) || !options.urls.isEmpty()));

    FUZZ_CHECK(options.urls.size() <= SingleInstanceMessage::maximumURLCount);
    qsizetype from = 0;
    for (const QString& url : options.urls) {
        FUZZ_CHECK(SingleInstanceMessage::isAbsoluteURL(url) && !url.startsWith(QLatin1Char('-')));
        const qsizetype at = arguments.indexOf(url, from);
        FUZZ_CHECK(at >= 0);
        from = at + 1;
    }

    const auto message = options.handOverMessage();
    if (!options.urls.isEmpty()) {
        FUZZ_CHECK(message && *message == SingleInstanceMessage::open(options.urls));
    } else {
        FUZZ_CHECK(bool(message) != options.backgroundLaunch);
        if (message)
            FUZZ_CHECK(*message == SingleInstanceMessage::activate());
    }
    if (message) {
        if (const auto line = message->encoded()) {
            const auto back = SingleInstanceMessage::parse(QByteArrayView(*line).chopped(1));
            FUZZ_CHECK(back && *back == *message);
        }
    }
    return 0;
}
