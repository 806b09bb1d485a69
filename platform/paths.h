#pragma once

#include <QString>

namespace kelmar {

// The application's domain: names the defaults file and the per-application folders.
inline constexpr const char* applicationDomain = "com.kelmar.clipboard";

// Per-user folders, following the XDG base-directory rules (read fresh on each call).
QString homeDirectory();
QString applicationSupportDirectory(); // $XDG_DATA_HOME, default ~/.local/share
QString cachesDirectory();             // $XDG_CACHE_HOME, default ~/.cache
QString configDirectory();             // $XDG_CONFIG_HOME, default ~/.config

// A private 0700 temporary folder for this user, created on demand.
// Follows TMPDIR like the system's own temporary folder.
QString privateTemporaryDirectory();

} // namespace kelmar
