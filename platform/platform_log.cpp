/*
 * Defines the platform log category, showing info messages and above by default.
 */
#include "platform/platform_log.h"

namespace kelmar {

Q_LOGGING_CATEGORY(lcPlatform, "kelmar.platform", QtInfoMsg)

} // namespace kelmar
