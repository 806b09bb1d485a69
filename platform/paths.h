#pragma once

#include <QString>

namespace kelmar {

// The application's domain: names the defaults file and the per-application folders.
inline constexpr const char* applicationDomain = "com.kelmar.clipboard";

// Per-user folders, following the XDG base-directory rules through QStandardPaths (read
// fresh on each call); a relative XDG value is ignored.
QString homeDirectory();
QString applicationSupportDirectory(); // $XDG_DATA_HOME, default ~/.local/share
QString cachesDirectory();             // $XDG_CACHE_HOME, default ~/.cache
QString configDirectory();             // $XDG_CONFIG_HOME, default ~/.config
QString stateDirectory();              // $XDG_STATE_HOME, default ~/.local/state

// The per-user runtime folder: $XDG_RUNTIME_DIR as Qt accepts it (this user's, private),
// else runtimeFallbackDirectory().
QString runtimeDirectory();
// The same in every process of this user: the shared temporary folder when it is this
// user's private folder, else a private folder below the caches folder.
QString runtimeFallbackDirectory();

// A private 0700 temporary folder for this user, created on demand: "kelmar-clipboard-<uid>"
// below TMPDIR (like the system's own temporary folder) when it is a real folder of this
// user with mode 0700; otherwise a fresh folder made with mkdtemp and kept for the run.
QString privateTemporaryDirectory();

} // namespace kelmar
