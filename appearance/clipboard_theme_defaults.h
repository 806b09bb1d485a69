#pragma once

namespace kelmar {

class UserDefaults;

// What the theme family needs once per launch.
namespace ClipboardThemeDefaults {

// Once per settings store, turns the taskbar option ("clipboard.showInDock") on as a
// stored value and records that this was done. What the theme keys read as while nothing
// is stored is the settings registry's fallback.
void migrateIn(UserDefaults& defaults);

} // namespace ClipboardThemeDefaults

} // namespace kelmar
