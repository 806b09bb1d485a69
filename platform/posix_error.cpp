/*
 * Turns a stored error number into the program's phrase or the system's message.
 */
#include "platform/posix_error.h"
#include "platform/error_detail.h"

#include <cstring>

namespace kelmar {

QString PosixError::text() const { return ErrorDetail::posix(code); }

QString PosixError::systemText() const
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace kelmar
