#pragma once

namespace kelmar {

class ClipboardAppDelegate;
class ToolStore;

// The views and services the program shows from the subsystems above the application
// shell (the guide, the Settings and account sheets, the account pill and footer, the
// folder dialogs, the account and Drive views). The shell's library may not depend on
// those subsystems, so the program installs them once at start; its tests install the
// same, so what they walk is what the program shows.
namespace ClipboardProgramAssembly {

// Installs them in the shell: the main window's root view, the Settings sheet's sections,
// the history's account footer and the desktop's folder dialogs.
void installViews(ClipboardAppDelegate& delegate);

// Applies the launch-at-login preference on a pool thread (it starts and stops the
// watchdog and waits for it); its status text is of no use at launch or after the guide.
void applyLaunchPreferencesInBackground();

// The update service (ToolStore.shared); from its creation on, the Add Tools section
// follows the companion tools' published state through the tools summary.
ToolStore& updateService();

// The account views show the Drive engine's state through the Drive summary and run its
// actions: the summary follows each published change from now on.
void mirrorDriveIntoSummary();

} // namespace ClipboardProgramAssembly
} // namespace kelmar
