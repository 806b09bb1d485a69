#pragma once

class QWidget;

namespace kelmar {

// The application's presence on the desktop, as a recorded state: "regular" lists its
// main windows in the taskbar; "accessory" keeps them out of it (the application lives
// in the tray only). Applied to every main window now and whenever one is shown.
namespace ClipboardActivationPolicy {

enum class Policy { regular, accessory };

Policy current();
// Records the policy and gives every open main window the matching taskbar hint.
void set(Policy policy);
// Gives one main window the hint of the current policy (before it is shown).
void applyTo(QWidget* mainWindow);
// Hides every window of the application (the tray item stays).
void hideApplication();

} // namespace ClipboardActivationPolicy

} // namespace kelmar
