/*
 * Defines the updates log category, which drops debug messages unless they are enabled.
 */
#include "updates/updates_log.h"

Q_LOGGING_CATEGORY(lcUpdates, "kelmar.updates", QtInfoMsg)
