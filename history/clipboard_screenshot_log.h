#pragma once

#include <QLoggingCategory>

namespace kelmar {

// Diagnostics of the screenshot folder watcher ("com.kelmar.clipboard.Screenshots").
// Never carries file contents.
Q_DECLARE_LOGGING_CATEGORY(screenshotsLog)

} // namespace kelmar
