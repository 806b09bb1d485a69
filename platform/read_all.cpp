#include "platform/read_all.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {

Expected<QByteArray, int> readAll(int fd, qint64 limit)
{
    QByteArray content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= limit)
        content.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return unexpected(errno);
        }
        if (got == 0)
            return content;
        content.append(buffer, got);
        if (content.size() > limit)
            return unexpected(EFBIG);
    }
}

} // namespace kelmar
