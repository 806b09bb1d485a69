#include "platform/read_all.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {

Expected<QByteArray, int> readAll(int fd, qint64 limit)
{
    // A regular file is read straight into a buffer of its size; what comes after that
    // (a file that grew meanwhile, or one of unknown size) is appended in steps.
    QByteArray content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= limit)
        content = QByteArray(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype length = 0;
    char step[65536];
    for (;;) {
        const bool hasRoom = length < content.size();
        char* into = hasRoom ? content.data() + length : step;
        const size_t wanted = hasRoom ? static_cast<size_t>(content.size() - length) : sizeof step;
        const ssize_t got = ::read(fd, into, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return unexpected(errno);
        }
        if (got == 0) {
            content.truncate(length);
            return content;
        }
        if (hasRoom) {
            length += got;
        } else {
            content.append(step, got);
            length = content.size();
        }
        if (length > limit)
            return unexpected(EFBIG);
    }
}

} // namespace kelmar
