#pragma once

#include <QLoggingCategory>

// The account folder's log category ("kelmar.account"). Nothing secret is ever logged
// under it: no token, password, key, code or verifier.
Q_DECLARE_LOGGING_CATEGORY(lcAccount)
