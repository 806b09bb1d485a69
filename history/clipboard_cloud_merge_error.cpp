#include "history/clipboard_cloud_merge_error.h"

namespace kelmar {

QString ClipboardCloudMergeError::description() const
{
    return std::visit([](const auto& error) { return error.description(); }, reason);
}

} // namespace kelmar
