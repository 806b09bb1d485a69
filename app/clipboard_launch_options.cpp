#include "app/clipboard_launch_options.h"

namespace kelmar {

ClipboardLaunchOptions ClipboardLaunchOptions::parse(const QStringList& arguments)
{
    ClipboardLaunchOptions options;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String(backgroundLaunchArgument))
            options.backgroundLaunch = true;
        else if (argument == QLatin1String(showPopoverArgument))
            options.showPopover = true;
        else if (!argument.startsWith(QLatin1Char('-')) && SingleInstanceMessage::isAbsoluteURL(argument)
                 && options.urls.size() < SingleInstanceMessage::maximumURLCount)
            options.urls.append(argument);
    }
    // The desktop starts the program with a link that was opened (by any web page, too):
    // the link is handled as the running program handles it, and nothing else shows.
    if (!options.urls.isEmpty())
        options.backgroundLaunch = true;
    return options;
}

std::optional<SingleInstanceMessage> ClipboardLaunchOptions::handOverMessage() const
{
    if (!urls.isEmpty())
        return SingleInstanceMessage::open(urls);
    if (backgroundLaunch)
        return std::nullopt;
    return SingleInstanceMessage::activate();
}

} // namespace kelmar
