/*
 * Walks the entries of an open folder descriptor, skipping "." and "..", and hands each name to a
 * callback; listFolder collects them. Failures come back as errno values.
 */
#include "platform/directory_listing.h"

#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace kelmar {

Expected<void, int> visitFolder(int folderFd, const std::function<void(QByteArrayView name)>& visit)
{
    // The listing runs on a duplicate because closedir closes its descriptor; the caller's
    // folderFd stays open.
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return unexpected(errno);
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        const int error = errno;
        ::close(listFd);
        return unexpected(error);
    }
    ::rewinddir(listing);
    // readdir returns null both at the end and on failure, so errno is cleared before each call
    // and read after the loop.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..")
            visit(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0)
        return unexpected(error);
    return {};
}

Expected<std::vector<QByteArray>, int> listFolder(int folderFd)
{
    std::vector<QByteArray> names;
    const auto listed = visitFolder(folderFd, [&names](QByteArrayView name) { names.push_back(name.toByteArray()); });
    if (!listed)
        return unexpected(listed.error());
    return names;
}

} // namespace kelmar
