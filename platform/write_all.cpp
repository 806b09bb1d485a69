/*
 * Writes a buffer in full by calling write() again until every byte is out.
 */
#include "platform/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace kelmar {

Expected<void, int> writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            // An interrupted call wrote nothing, so it is simply tried again.
            if (errno == EINTR)
                continue;
            return unexpected(errno);
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return {};
}

} // namespace kelmar
