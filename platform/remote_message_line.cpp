/*
 * Flattens a remote message into one line of collapsed blanks, cut at longestRemoteMessage
 * characters and ended with an ellipsis.
 */
#include "platform/remote_message_line.h"

namespace kelmar {

QString remoteMessageLine(QString text)
{
    for (QChar& character : text)
        if (character.category() == QChar::Other_Control || character == QChar::LineSeparator
            || character == QChar::ParagraphSeparator)
            character = QLatin1Char(' ');
    text = text.simplified();
    if (text.size() > longestRemoteMessage) {
        // If index 300 holds a low surrogate, 299 holds its high half, so the cut drops both.
        const qsizetype cut =
            text.at(longestRemoteMessage).isLowSurrogate() ? longestRemoteMessage - 1 : longestRemoteMessage;
        text = text.left(cut) + QStringLiteral("…");
    }
    return text;
}

} // namespace kelmar
