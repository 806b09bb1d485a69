#include "platform/read_all.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// Takes a large new buffer's pages in one step instead of one fault per page as the
// read fills it, which costs several times more (most in a virtual machine). Kernels
// before 5.14 do not know the request; the pages then come one at a time, as before.
void populateForWriting(char* buffer, qsizetype size)
{
    constexpr qsizetype worthIt = 256 * 1024;
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    if (size < worthIt)
        return;
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(buffer) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + static_cast<std::uintptr_t>(size)) & ~(pageSize - 1);
    if (end > start)
        (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

} // namespace

Expected<QByteArray, int> readAll(int fd, qint64 limit)
{
    // A regular file is read straight into a buffer of its size; what comes after that
    // (a file that grew meanwhile, or one of unknown size) is appended in steps.
    QByteArray content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= limit) {
        content = QByteArray(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        populateForWriting(content.data(), content.size());
    }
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
