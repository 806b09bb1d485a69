#pragma once

#include "platform/timestamp.h"

#include <optional>

namespace kelmar {

// The 30-day expiry: this computer's retention of its history. It removes unpinned items
// older than 30 days here, and keeps such items from coming into this history from a
// backup (they would only be removed again at once); it never deletes anything anywhere
// else, so an expired item leaves no tombstone and stays on Drive for the computers that
// keep it. A value, so a worker thread can apply it to backed-up records.
struct ClipboardExpiry final {
    // Age after which unpinned items expire while the expiry is on.
    static constexpr double ageSeconds = 2592000.0;

    // Items made before this expire; none while the expiry is off.
    std::optional<Timestamp> cutoff;

    // The expiry in force at `now`.
    static ClipboardExpiry at(Timestamp now, bool on)
    {
        if (!on)
            return {};
        return {now.addingSeconds(-ageSeconds)};
    }
    // Whether an item made at `createdAt` is removed: exactly 30 days old is not yet.
    bool removes(const Timestamp& createdAt, bool pinned) const { return cutoff && !pinned && createdAt < *cutoff; }
};

} // namespace kelmar
