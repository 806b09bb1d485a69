/*
 * Supplies the user-facing sentences for a merge that was stopped or failed.
 */
#include "history/clipboard_cloud_merge_error.h"

#include "platform/message_format.h"

namespace kelmar {

QString ClipboardCloudMergeStopped::description() const
{
    return KELMAR_MESSAGE("The backup was not merged into the clipboard history because Google Drive was disconnected.");
}

QString ClipboardCloudMergeError::description() const
{
    // Whichever alternative the variant holds gives the text, so every alternative needs a
    // description().
    return std::visit([](const auto& error) { return error.description(); }, reason);
}

} // namespace kelmar
