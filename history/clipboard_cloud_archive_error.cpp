#include "history/clipboard_cloud_archive_error.h"

namespace kelmar {

QString ClipboardCloudArchiveError::description() const
{
    switch (code) {
    case Code::unsupportedArchive:
        return QStringLiteral("The Google Drive clipboard backup format is not supported.");
    }
    return {};
}

} // namespace kelmar
