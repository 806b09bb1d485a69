#pragma once

#include <QLoggingCategory>

namespace kelmar {

// The application shell's log ("kelmar.app").
Q_DECLARE_LOGGING_CATEGORY(lcApp)

} // namespace kelmar
