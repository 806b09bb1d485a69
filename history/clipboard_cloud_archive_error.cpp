/*
 * Turns a refused-archive error code into the translated sentence shown to the user.
 */
#include "history/clipboard_cloud_archive_error.h"

#include "platform/message_format.h"

namespace kelmar {

QString ClipboardCloudArchiveError::description() const
{
    switch (code) {
    case Code::unsupportedArchive:
        return KELMAR_MESSAGE("The Google Drive clipboard backup format is not supported.");
    }
    // A code without a case gives empty text.
    return {};
}

} // namespace kelmar
