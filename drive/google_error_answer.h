#pragma once

#include <QByteArray>
#include <QString>

namespace kelmar {

// Google's answer to a refused request as one line the status can show: its message
// (Drive's "error.message", or the token endpoint's "error_description" or "error")
// with the HTTP status. Anything else in the body, and a body that is not such a JSON
// document, is left out; the raw answer belongs in the log only.
QString googleAnswerText(int httpStatus, const QByteArray& body);

// The start of an answer body for the log, on one line (line breaks written as \n).
QString googleAnswerForLog(const QByteArray& body);

} // namespace kelmar
