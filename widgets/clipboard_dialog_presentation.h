#pragma once

class QWidget;

namespace kelmar::ClipboardDialogPresentation {

// Readies a dialog, before it is shown, to open above the window it belongs to (its
// parent's window) and with the keyboard:
// - a window kept above the others (a tray panel) keeps its dialogs above it too;
// - once the dialog is on the screen it asks the window manager for the keyboard on the
//   user's behalf, and is raised. A dialog mapped while a panel beside it has the
//   keyboard is otherwise left without it, and stacked below that panel.
void aboveItsWindowWithTheKeyboard(QWidget* dialog);

} // namespace kelmar::ClipboardDialogPresentation
