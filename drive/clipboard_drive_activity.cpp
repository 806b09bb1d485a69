/*
 * Keeps the Drive backup's shared status line, busy flag and duplicate count. Each setter emits
 * its signal only when the value actually changes.
 */
#include "drive/clipboard_drive_activity.h"

#include "platform/message_format.h"

namespace kelmar {

// The status is set before any connection check has run, so the first thing shown is this checking
// message.
ClipboardDriveActivity::ClipboardDriveActivity(QObject* parent)
    : QObject(parent), status_(KELMAR_MESSAGE("Checking saved Google Drive connection…"))
{
}

void ClipboardDriveActivity::setStatus(const QString& value)
{
    if (status_ != value) {
        status_ = value;
        Q_EMIT statusChanged();
    }
}

void ClipboardDriveActivity::setSyncing(bool value)
{
    if (isSyncing_ != value) {
        isSyncing_ = value;
        Q_EMIT isSyncingChanged();
    }
}

void ClipboardDriveActivity::setDuplicateCount(int value)
{
    if (duplicateCount_ != value) {
        duplicateCount_ = value;
        Q_EMIT duplicateCountChanged();
    }
}

// Clearing the busy flag here frees the turn for the next operation. The status is left for
// whoever stopped the connection.
bool ClipboardDriveActivity::endIfStopped(const std::stop_token& operation)
{
    if (!operation.stop_requested())
        return false;
    setSyncing(false);
    return true;
}

} // namespace kelmar

#include "moc_clipboard_drive_activity.cpp"
