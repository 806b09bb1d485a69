#pragma once

#include <QLoggingCategory>

namespace kelmar {

// The platform layer's log ("kelmar.platform"): desktop integration and the like.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace kelmar
