/*
 * Defines the Drive log category, showing info messages and above.
 */
#include "drive/drive_log.h"

Q_LOGGING_CATEGORY(lcDrive, "kelmar.drive", QtInfoMsg)
