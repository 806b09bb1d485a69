/*
 * Defines the image-capture logging category, which shows info messages and above by default.
 */
#include "history/clipboard_image_diagnostics.h"

namespace kelmar {

Q_LOGGING_CATEGORY(clipboardImageDiagnostics, "com.kelmar.clipboard.ClipboardImage", QtInfoMsg)

} // namespace kelmar
