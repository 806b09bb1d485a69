#pragma once

#include <QString>

namespace kelmar {

// Where the account keeps its files.
namespace ClipboardAccountStorage {

// KELMAR_ISOLATED_DATA_DIRECTORY + "/Kelmar Account" when that variable holds an
// absolute path, else $XDG_DATA_HOME/Kelmar Clipboard History/Kelmar Account. Creates
// nothing; the writers make the folder (0700) on first write.
QString directory();

} // namespace ClipboardAccountStorage
} // namespace kelmar
