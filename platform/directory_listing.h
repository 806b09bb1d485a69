#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <vector>

namespace kelmar {

// The names in an open folder, without "." and ".."; fails with the errno of the read.
// The descriptor stays open and usable.
Expected<std::vector<QByteArray>, int> listFolder(int folderFd);
// The same, each name handed over in turn and valid only during the call, for folders of
// thousands of files whose names are mostly looked at, not kept.
Expected<void, int> visitFolder(int folderFd, const std::function<void(QByteArrayView name)>& visit);

} // namespace kelmar
