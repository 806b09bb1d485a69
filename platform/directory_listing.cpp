#include "platform/directory_listing.h"

#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace kelmar {

Expected<std::vector<QByteArray>, int> listFolder(int folderFd)
{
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
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0)
        return unexpected(error);
    return names;
}

} // namespace kelmar
