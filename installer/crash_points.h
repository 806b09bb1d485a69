#pragma once

namespace kelmar {

// Named points of the install and recovery runs at which a test build can make the
// installer kill itself (SIGKILL), to prove that every interruption can be recovered.
// The environment variable KELMAR_INSTALLER_CRASH_AFTER names the point. In release
// builds this does nothing and reads nothing.
class CrashPoints final {
public:
    CrashPoints() = delete;

    static void reached(const char* name);
};

} // namespace kelmar
