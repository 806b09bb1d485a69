/*
 * Works out what a relaunch after an update means, and where the update service keeps its files.
 * reconcileUpdateReceipt checks the receipt against the start-up facts in a fixed order. Each
 * failed check gives recoveryRequired with its own reason; a match gives succeeded or rolledBack.
 * receiptIsSettled says which outcomes let the receipt be deleted. updateStorageFolder picks the
 * storage folder from markers in the bundle identifier.
 */
#include "updates/host_update_reconciliation.h"

#include "platform/message_format.h"

namespace kelmar {

HostUpdateFlowState reconcileUpdateReceipt(const std::optional<HostUpdateReceipt>& receipt,
                                           const ReceiptReconciliationInput& input)
{
    using Kind = HostUpdateFlowState::Kind;
    // An unreadable receipt is told first: without it nothing else can be judged.
    if (!receipt)
        return HostUpdateFlowState::recoveryRequired(
            KELMAR_MESSAGE("The saved update result is unreadable. Its file was preserved for diagnosis."));
    // Only a recoveryRequired state passes through unchanged. Any other current state, such as
    // recovering, goes on to the checks below.
    if (input.current.kind == Kind::recoveryRequired)
        return input.current; // this start-up's recovery already failed: its reason stands
    // A journal still present means an exchange may be unfinished, so even a matching version is
    // not accepted.
    if (input.journalExists)
        return HostUpdateFlowState::recoveryRequired(KELMAR_MESSAGE("The transaction journal remains present."));
    // An absent identifier never equals the receipt's, so a bundle that could not be read fails
    // here.
    if (input.bundleIdentifier != receipt->bundleID)
        return HostUpdateFlowState::recoveryRequired(
            KELMAR_MESSAGE("The running app identity does not match the update receipt."));
    const QString neither = KELMAR_MESSAGE("The running app matches neither the previous nor candidate version.");
    if (!input.version)
        return HostUpdateFlowState::recoveryRequired(neither);
    // An absent build compares unequal, so both the version and the build must be present and
    // exact.
    if (*input.version == receipt->newVersion && input.build == receipt->newBuild) {
        if (input.trusted)
            return HostUpdateFlowState::succeeded(receipt->newVersion, receipt->newBuild);
        return HostUpdateFlowState::recoveryRequired(KELMAR_MESSAGE("The relaunched app signature could not be verified."));
    }
    // An untrusted match with the old version gets no signature reason of its own. It falls
    // through to the generic "neither" message.
    if (*input.version == receipt->oldVersion && input.build == receipt->oldBuild && input.trusted)
        return HostUpdateFlowState::rolledBack(receipt->oldVersion);
    return HostUpdateFlowState::recoveryRequired(neither);
}

bool receiptIsSettled(const HostUpdateFlowState& outcome)
{
    return outcome.kind == HostUpdateFlowState::Kind::succeeded || outcome.kind == HostUpdateFlowState::Kind::rolledBack;
}

QString updateStorageFolder(const QString& applicationSupport, const std::optional<QString>& bundleIdentifier)
{
    // An absent identifier becomes empty text, which contains no marker, so it maps to "/Kelmar".
    const QString identifier = bundleIdentifier.value_or(QString());
    static const char* const developmentMarkers[] = {".isolatedgui", ".modulardev", ".staging.", ".synthetictest",
                                                      ".clipboardsyntheticgui", ".manualbeta."};
    // The first marker found decides. For example, "a.b.staging.c" contains ".staging.", so the
    // result is applicationSupport + "/Kelmar-Development/a.b.staging.c".
    for (const char* marker : developmentMarkers)
        if (identifier.contains(QLatin1String(marker)))
            return applicationSupport + QStringLiteral("/Kelmar-Development/") + identifier;
    return applicationSupport + QStringLiteral("/Kelmar");
}

} // namespace kelmar
