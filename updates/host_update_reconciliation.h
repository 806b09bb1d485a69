#pragma once

#include "updates/host_update_flow_state.h"
#include "updates/host_update_receipt.h"

#include <QString>

#include <optional>

namespace kelmar {

// What a start-up knows when it finds an update receipt: the state its recovery step
// left, whether the exchange journal is still beside the bundle, what the running
// bundle says about itself and whether it passed the trust test for the receipt's signer.
struct ReceiptReconciliationInput final {
    HostUpdateFlowState current;
    bool journalExists = false;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> version; // CFBundleShortVersionString
    std::optional<QString> build;   // CFBundleVersion
    bool trusted = false;
};

// The final update state after a relaunch; the first rule that applies wins, and every
// comparison is exact text. A receipt that could not be read gives its own reason.
HostUpdateFlowState reconcileUpdateReceipt(const std::optional<HostUpdateReceipt>& receipt,
                                           const ReceiptReconciliationInput& input);

// Whether the receipt is removed after this outcome: only a finished update or a
// finished rollback removes it; every other outcome keeps it for the next start-up.
bool receiptIsSettled(const HostUpdateFlowState& outcome);

// The update service's storage folder inside the Application Support folder: "Kelmar",
// or "Kelmar-Development/<identifier>" for the development builds' identifiers.
QString updateStorageFolder(const QString& applicationSupport, const std::optional<QString>& bundleIdentifier);

} // namespace kelmar
