#include "platform/posix_error.h"

#include <cstring>

namespace kelmar {

QString PosixError::text() const
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace kelmar
