/*
 * Defines the account log category; info messages and above are logged.
 */
#include "account/account_log.h"

Q_LOGGING_CATEGORY(lcAccount, "kelmar.account", QtInfoMsg)
