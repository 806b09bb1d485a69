/*
 * Defines the screenshot watcher's logging category declared in the header.
 */
#include "history/clipboard_screenshot_log.h"

namespace kelmar {

Q_LOGGING_CATEGORY(screenshotsLog, "com.kelmar.clipboard.Screenshots")

} // namespace kelmar
