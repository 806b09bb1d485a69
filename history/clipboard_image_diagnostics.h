#pragma once

#include <QLoggingCategory>

namespace kelmar {

// Diagnostics of image capture ("com.kelmar.clipboard.ClipboardImage"). They name
// types, sizes and error codes, never the clipboard's content.
Q_DECLARE_LOGGING_CATEGORY(clipboardImageDiagnostics)

} // namespace kelmar
