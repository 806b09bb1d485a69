#pragma once

#include "history/clipboard_model.h"

#include <functional>

class QMessageBox;

namespace kelmar {

// The question asked when the user quits while copies could not be saved (the disk is
// full, or the keyring cannot give the history's key): they are lost if the program
// ends now. With `changes`, changes of saved items (removals, clears, pins) are among the
// `notSaved`, and the question speaks of changes to the history (a copy is one too).
// "Cancel" is the default and keeps the program running; "Quit Anyway" calls
// `quitAnyway`. The question is not modal and deletes itself once answered.
QMessageBox* makeUnsavedCopiesQuestion(int notSaved, ClipboardModel::SaveWait why, std::function<void()> quitAnyway,
                                       bool changes = false);

} // namespace kelmar
