#include "support/x_clipboard_turn.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace kelmar::testing {

Expected<void, PosixError> takeXClipboardTurn()
{
    // Ends after main() has returned, so after the application object and its clipboard.
    static std::optional<FileLock> held;
    if (held)
        return {};
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    auto lock = FileLock::lockCreating(QStringLiteral("/tmp/kelmar-tests-x-clipboard-") + display + QStringLiteral(".lock"));
    if (!lock)
        return unexpected(lock.error());
    held.emplace(std::move(*lock));
    return {};
}

} // namespace kelmar::testing
