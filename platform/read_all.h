#pragma once

#include "platform/expected.h"

#include <QByteArray>

#include <limits>

namespace kelmar {

// Reads a descriptor to its end, going on after interruptions; fails with the errno of
// the read that failed, or with EFBIG as soon as more than `limit` bytes arrive.
Expected<QByteArray, int> readAll(int fd, qint64 limit = std::numeric_limits<qint64>::max());

} // namespace kelmar
