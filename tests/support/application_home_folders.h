#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace kelmar::testing {

// Makes a folder the home of a real run of the application: the XDG folders, a private
// runtime folder, and the history key in the key file (so no keyring is needed).
void prepareApplicationHomeFolders(const QString& root);

// This process's environment with the home, the XDG folders, the runtime and temporary
// folders of that home, and the X display given (the application runs on xcb there). The
// programs log on standard error as well as to their log (QT_FORCE_STDERR_LOGGING).
QProcessEnvironment applicationHomeEnvironment(const QString& root, const QString& display);

} // namespace kelmar::testing
