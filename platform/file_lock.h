#pragma once

#include "platform/expected.h"
#include "platform/posix_error.h"
#include "platform/unique_fd.h"

#include <QString>

#include <chrono>

namespace kelmar {

// An exclusive advisory lock (flock) on a file, held until the object goes.
// The descriptor is close-on-exec, so programs started meanwhile never inherit it.
class FileLock final {
public:
    // Opens an existing file read-only, without following a link, and waits as long as
    // needed for the exclusive lock.
    static Expected<FileLock, PosixError> lockExisting(const QString& path);
    // The same, but gives up with EWOULDBLOCK once the lock was not free for the given time.
    static Expected<FileLock, PosixError> lockExistingWithin(const QString& path, std::chrono::milliseconds limit);
    // Opens the file, creating it empty with mode 0600 when missing, and waits for the lock.
    static Expected<FileLock, PosixError> lockCreating(const QString& path);
    // Tries once for a shared lock; EWOULDBLOCK means another process holds it exclusively.
    static Expected<FileLock, PosixError> tryLockShared(const QString& path);

    int descriptor() const { return fd_.get(); }

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

} // namespace kelmar
