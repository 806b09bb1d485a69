#pragma once

#include <QLoggingCategory>

// The update service's log category ("kelmar.updates").
Q_DECLARE_LOGGING_CATEGORY(lcUpdates)
