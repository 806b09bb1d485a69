/*
 * Tests the rules that decide what a saved host update receipt means once the app has relaunched,
 * and where update data is stored. reconcileUpdateReceipt takes the receipt, if it could be read,
 * together with what is known of the running app, and returns a flow state. In these cases an
 * unreadable receipt, a prior recovery failure, a leftover journal and a mismatched identity come
 * before the version match. Only succeeded and rolled-back outcomes count as settled.
 * updateStorageFolder picks the base folder or a per-identifier development folder.
 */
#include "updates/host_update_reconciliation.h"

#include <gtest/gtest.h>

using kelmar::HostUpdateFlowState;
using kelmar::HostUpdateReceipt;
using kelmar::ReceiptReconciliationInput;
using kelmar::receiptIsSettled;
using kelmar::reconcileUpdateReceipt;
using kelmar::updateStorageFolder;

namespace {

// The shared message for a running app that matches neither side of the receipt, or cannot be
// trusted as the previous build.
const QString neither = QStringLiteral("The running app matches neither the previous nor candidate version.");

TEST(ReceiptReconciliation, TheFirstMatchingRuleDecidesTheOutcome)
{
    // In these cases version 1 build 1 is the previous build and version 2 build 2 is the
    // candidate.
    const HostUpdateReceipt receipt{"com.kelmar.clipboard", "1", "1", "2", "2", "-"};
    // Builds a trusted or untrusted input for the receipt's own identifier with the given version
    // and build; the variants below change one field each.
    auto running = [](const char* version, const char* build, bool trusted) {
        ReceiptReconciliationInput input;
        input.bundleIdentifier = QStringLiteral("com.kelmar.clipboard");
        input.version = QString::fromLatin1(version);
        input.build = QString::fromLatin1(build);
        input.trusted = trusted;
        return input;
    };
    ReceiptReconciliationInput failedRecovery = running("2", "2", true);
    // Even with the candidate running and trusted, an earlier recovery failure keeps its own
    // message.
    failedRecovery.current = HostUpdateFlowState::recoveryRequired("helper missing");
    ReceiptReconciliationInput journal = running("2", "2", true);
    journal.journalExists = true;
    ReceiptReconciliationInput otherApp = running("2", "2", true);
    otherApp.bundleIdentifier = QStringLiteral("com.kelmar.other");
    ReceiptReconciliationInput noVersion = running("2", "2", true);
    noVersion.version.reset();
    ReceiptReconciliationInput noBuild = running("2", "2", true);
    noBuild.build.reset();

    const struct {
        const char* name;
        std::optional<HostUpdateReceipt> receipt;
        ReceiptReconciliationInput input;
        HostUpdateFlowState outcome;
    } cases[] = {
        {"new build, trusted", receipt, running("2", "2", true), HostUpdateFlowState::succeeded("2", "2")},
        {"new build, untrusted", receipt, running("2", "2", false),
         HostUpdateFlowState::recoveryRequired("The relaunched app signature could not be verified.")},
        {"old build, trusted", receipt, running("1", "1", true), HostUpdateFlowState::rolledBack("1")},
        {"old build, untrusted", receipt, running("1", "1", false), HostUpdateFlowState::recoveryRequired(neither)},
        {"a third build", receipt, running("3", "3", true), HostUpdateFlowState::recoveryRequired(neither)},
        {"no build", receipt, noBuild, HostUpdateFlowState::recoveryRequired(neither)},
        {"no version", receipt, noVersion, HostUpdateFlowState::recoveryRequired(neither)},
        {"recovery failed", receipt, failedRecovery, HostUpdateFlowState::recoveryRequired("helper missing")},
        {"journal left", receipt, journal,
         HostUpdateFlowState::recoveryRequired("The transaction journal remains present.")},
        {"another app", receipt, otherApp,
         HostUpdateFlowState::recoveryRequired("The running app identity does not match the update receipt.")},
        {"unreadable receipt", std::nullopt, running("2", "2", true),
         HostUpdateFlowState::recoveryRequired(
             "The saved update result is unreadable. Its file was preserved for diagnosis.")},
        {"unreadable receipt after a failed recovery", std::nullopt, failedRecovery,
         HostUpdateFlowState::recoveryRequired(
             "The saved update result is unreadable. Its file was preserved for diagnosis.")},
    };
    // Each case checks both the outcome and whether it settles the receipt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostUpdateFlowState outcome = reconcileUpdateReceipt(c.receipt, c.input);
        EXPECT_EQ(outcome, c.outcome) << outcome.userMessage().value_or(QString()).toStdString();
        // Settled must be true exactly for the succeeded and rolled-back outcomes.
        EXPECT_EQ(receiptIsSettled(outcome), c.outcome.kind == HostUpdateFlowState::Kind::succeeded
                                                 || c.outcome.kind == HostUpdateFlowState::Kind::rolledBack);
    }
    // The success message names the running version only, not the build.
    EXPECT_EQ(HostUpdateFlowState::succeeded("2", "2").userMessage(), QStringLiteral("Update complete. Running version 2."));
}

// In these cases, identifiers ending in ".modulardev" or with "staging" as an inner part get their
// own folder under Kelmar-Development, while a trailing ".staging" and a missing identifier use
// the shared Kelmar folder.
TEST(UpdateStorageFolder, DevelopmentIdentifiersGetTheirOwnFolder)
{
    const QString base = QStringLiteral("/home/u/.local/share");
    EXPECT_EQ(updateStorageFolder(base, QStringLiteral("com.kelmar.clipboard")), base + "/Kelmar");
    EXPECT_EQ(updateStorageFolder(base, QStringLiteral("com.kelmar.clipboard.modulardev")),
              base + "/Kelmar-Development/com.kelmar.clipboard.modulardev");
    EXPECT_EQ(updateStorageFolder(base, QStringLiteral("com.kelmar.clipboard.staging")), base + "/Kelmar");
    EXPECT_EQ(updateStorageFolder(base, QStringLiteral("com.kelmar.staging.clipboard")),
              base + "/Kelmar-Development/com.kelmar.staging.clipboard");
    EXPECT_EQ(updateStorageFolder(base, std::nullopt), base + "/Kelmar");
}

} // namespace
