#include "support/x_clipboard_turn.h"

#include <QRegularExpression>
#include <QString>

namespace kelmar::testing {

Expected<FileLock, PosixError> takeXClipboardTurn()
{
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    return FileLock::lockCreating(QStringLiteral("/tmp/kelmar-tests-x-clipboard-") + display + QStringLiteral(".lock"));
}

} // namespace kelmar::testing
