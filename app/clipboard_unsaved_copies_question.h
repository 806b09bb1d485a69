#pragma once

#include "history/clipboard_model.h"

#include <functional>

class QMessageBox;

namespace kelmar {

// The question asked when the user quits while copies could not be saved (the disk is
// full, or the keyring cannot give the history's key): they are lost if the program
// ends now. "Cancel" is the default and keeps the program running; "Quit Anyway" calls
// `quitAnyway`. The question is not modal and deletes itself once answered.
QMessageBox* makeUnsavedCopiesQuestion(int notSaved, ClipboardModel::SaveWait why, std::function<void()> quitAnyway);

} // namespace kelmar
