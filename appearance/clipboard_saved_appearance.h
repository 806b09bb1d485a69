#pragma once

namespace kelmar {

class UserDefaults;

// The one saved "Your default" appearance: a copy of the whole "clipboard.theme."
// family kept under "clipboard.appearance.saved.v1".
namespace ClipboardSavedAppearance {

// Copies every "clipboard.theme." value as readers see it (registered values included)
// into the snapshot, with the mode, the curated theme, the user themes and both apply
// switches always present; replaces an earlier snapshot.
void save(UserDefaults& defaults);

// Replaces the theme family by the snapshot (user themes included). False, and nothing
// changed, when no snapshot was saved. The snapshot stays.
bool restore(UserDefaults& defaults);

// Back to the factory look, keeping the user themes and the snapshot.
void reset(UserDefaults& defaults);

} // namespace ClipboardSavedAppearance

} // namespace kelmar
