#pragma once

namespace kelmar {

class UserDefaults;

// The registered defaults of the theme family, set once per launch.
namespace ClipboardThemeDefaults {

// Registers "clipboard.theme.app" and "clipboard.theme.menu" true, "clipboard.showInDock"
// true and "clipboard.theme.mode" "Native System"; then, once per settings store, turns
// the Dock option on as a stored value and records that this was done.
void registerIn(UserDefaults& defaults);

} // namespace ClipboardThemeDefaults

} // namespace kelmar
