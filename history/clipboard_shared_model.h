#pragma once

namespace kelmar {

class ClipboardModel;

// The one history store of the process.
class ClipboardSharedModel final {
public:
    ClipboardSharedModel() = delete;

    // Created on first use, on the GUI thread, and kept until the process ends;
    // never released or replaced.
    static ClipboardModel& shared();
};

} // namespace kelmar
