#pragma once

#include <QByteArray>
#include <QString>

namespace kelmar {

// Google's answer to a refused request as one line the status can show: its message
// (Drive's "error.message", or the token endpoint's "error_description" or "error")
// with the HTTP status. Anything else in the body, and a body that is not such a JSON
// document, is left out.
QString googleAnswerText(int httpStatus, const QByteArray& body);

// Google's reason for a refusal, the one part of the body the log keeps: Drive's
// "error.errors[0].reason" (such as "rateLimitExceeded") or else its "error.status"
// (such as "PERMISSION_DENIED"), or the token endpoint's "error" (such as
// "invalid_grant"). Only a short word of letters, digits, '_', '-' and '.' counts; empty
// when the body names none.
QString googleAnswerReason(const QByteArray& body);

// "status 403, reason rateLimitExceeded" (or "status 502, no reason given") for a log
// line about a refused request. The body itself is never logged: a server can put
// anything into it, an echo of what was sent included.
QString googleRefusalForLog(int httpStatus, const QByteArray& body);

} // namespace kelmar
