#pragma once

#include <systemd/sd-journal.h>

namespace kelmar {

// The one function of libsystemd the log needs. The library is loaded the first time a
// message goes to the journal rather than linked: a program that logs nothing need not
// load it and the compression and crypto libraries it pulls in (today Qt's D-Bus module
// brings it into every program anyway).
struct JournalLibrary final {
    decltype(&sd_journal_sendv) sendv = nullptr;

    // The system's libsystemd, loaded once for the whole process (from any thread); null
    // when it cannot be loaded. It says nothing itself: it is what the log is written with.
    static const JournalLibrary* shared();
};

} // namespace kelmar
