#pragma once

namespace kelmar {

// Named points of the installer's runs and of the tool package swap at which a test build
// can make the process kill itself (SIGKILL), to prove that every interruption can be
// recovered. An environment variable names the point: KELMAR_INSTALLER_CRASH_AFTER for
// the update installer, KELMAR_TOOL_SWAP_CRASH_AFTER for the tool package swap. In
// release builds this does nothing and reads nothing.
class CrashPoints final {
public:
    CrashPoints() = delete;

    // A point of the update installer.
    static void reached(const char* name);
    // A point of the tool package swap.
    static void reachedInToolSwap(const char* name);
    // True when a test build asks the tool package swap to fail at the named step
    // (KELMAR_TOOL_SWAP_FAIL_AT), so that each rollback path can be driven; always false
    // in release builds.
    static bool failsInToolSwap(const char* name);
};

} // namespace kelmar
