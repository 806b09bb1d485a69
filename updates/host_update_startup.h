#pragma once

#include "updates/host_update_flow_state.h"

#include <QString>

#include <chrono>
#include <optional>

namespace kelmar {

// What a start-up step leaves for the update service to publish: the new state and the
// new status line.
struct HostUpdateStartUpResult final {
    HostUpdateFlowState state;
    std::optional<QString> message;

    bool operator==(const HostUpdateStartUpResult&) const = default;
};

// How long the recovery at start-up waits, so that it never waits forever.
struct HostUpdateRecoveryLimits final {
    // For an update installer that is still exchanging this bundle (it holds the exchange
    // lock from before it ends the application until it has confirmed the relaunch).
    std::chrono::milliseconds exchangeWait{30'000};
    // For the update installer run in recovery mode.
    std::chrono::milliseconds helperRun{120'000};
};

// The update installer inside a bundle.
QString bundledUpdateInstaller(const QString& bundlePath);

// Whether an interrupted or running update of the bundle is to be waited for or
// recovered: the exchange journal exists, or an install run holds the exchange lock.
bool hostUpdateRecoveryMayBeNeeded(const QString& bundlePath);

// Recovery of an interrupted update of the bundle, run on a pool thread. First waits
// (bounded) until no install run holds the exchange lock; then, when the exchange journal
// is still there, runs the bundle's update installer with "--recover" "1" "--app" <bundle>
// and waits (bounded) for it. Nothing when there was nothing to recover. An installer that
// cannot run, fails, does not finish in time or leaves the journal behind gives
// recoveryRequired with the reason as the status line; success keeps the state
// `recovering` with its own status line.
std::optional<HostUpdateStartUpResult> recoverInterruptedHostUpdate(const QString& bundlePath,
                                                                    const HostUpdateRecoveryLimits& limits = {});

// The update receipt turned into the final update state, run on a pool thread after the
// recovery: nothing when there is no receipt file. The running bundle (absent when the
// program runs outside one) is read fresh and given the trust test for the receipt's
// signer. A receipt whose outcome is a finished update or rollback is deleted; every
// other outcome keeps it for the next start.
std::optional<HostUpdateStartUpResult> reconcileHostUpdateReceiptFile(const QString& receiptPath,
                                                                      const std::optional<QString>& bundlePath,
                                                                      const HostUpdateFlowState& current);

} // namespace kelmar
