#pragma once

#include "platform/expected.h"

#include <QByteArray>

#include <vector>

namespace kelmar {

// The names in an open folder, without "." and ".."; fails with the errno of the read.
// The descriptor stays open and usable.
Expected<std::vector<QByteArray>, int> listFolder(int folderFd);

} // namespace kelmar
