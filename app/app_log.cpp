/*
 * Defines the "kelmar.app" log category, with debug messages off by default.
 */
#include "app/app_log.h"

namespace kelmar {

Q_LOGGING_CATEGORY(lcApp, "kelmar.app", QtInfoMsg)

} // namespace kelmar
