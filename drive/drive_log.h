#pragma once

#include <QLoggingCategory>

// The Drive engine's log category ("kelmar.drive"). No token, code, verifier or
// clipboard content is ever logged under it.
Q_DECLARE_LOGGING_CATEGORY(lcDrive)
