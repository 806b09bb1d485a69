/*
 * Checks the host update flow state's status lines and equality, and the update receipt's
 * encode/decode rules. Each state is built through its named factory and compared by value. The
 * receipt is encoded and decoded back, then malformed JSON is shown to be refused.
 */
#include "updates/host_update_flow_state.h"
#include "updates/host_update_receipt.h"

#include <gtest/gtest.h>

using kelmar::HostUpdateFlowState;
using kelmar::HostUpdateReceipt;

namespace {

// Status lines show only the version, never the build: installing("2.0", "10") says "version 2.0".
// A download fraction of 0.999 shows 99%, so the percentage is cut down, not rounded up. Idle
// alone has no line.
TEST(HostUpdateFlowState, EveryStateHasItsStatusLineWithoutTheBuild)
{
    const struct {
        HostUpdateFlowState state;
        std::optional<QString> line;
    } cases[] = {
        {HostUpdateFlowState::updateAvailable("2.0", "10"), QStringLiteral("Version 2.0 is available.")},
        {HostUpdateFlowState::downloading(0.999), QStringLiteral("Downloading and verifying update: 99%.")},
        {HostUpdateFlowState::downloading(0), QStringLiteral("Downloading and verifying update: 0%.")},
        {HostUpdateFlowState::awaitingConfirmation("2.0", "10"),
         QStringLiteral("Verified version 2.0 is ready. Confirm before installation.")},
        {HostUpdateFlowState::installing("2.0", "10"), QStringLiteral("Installing version 2.0; the app will relaunch.")},
        {HostUpdateFlowState::succeeded("2", "2"), QStringLiteral("Update complete. Running version 2.")},
        {HostUpdateFlowState::rolledBack("1"), QStringLiteral("The update did not complete. Version 1 was restored.")},
        {HostUpdateFlowState::failed("No route."), QStringLiteral("Update failed: No route.")},
        {HostUpdateFlowState::recoveryRequired("Journal left."), QStringLiteral("Update recovery needs attention: Journal left.")},
        {HostUpdateFlowState::idle(), std::nullopt},
        {HostUpdateFlowState::checking(), QStringLiteral("Checking the official release catalog…")},
        {HostUpdateFlowState::upToDate(), QStringLiteral("This app is up to date.")},
        {HostUpdateFlowState::recovering(), QStringLiteral("Recovering the interrupted update transaction…")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.state.userMessage(), c.line);
}

// Equality needs the same kind and the same values. Differing only in build breaks it, and so does
// the same text under a different kind.
TEST(HostUpdateFlowState, StatesAreEqualOnlyWithEqualValues)
{
    EXPECT_EQ(HostUpdateFlowState::succeeded("2", "2"), HostUpdateFlowState::succeeded("2", "2"));
    EXPECT_NE(HostUpdateFlowState::succeeded("2", "2"), HostUpdateFlowState::succeeded("2", "3"));
    EXPECT_NE(HostUpdateFlowState::failed("x"), HostUpdateFlowState::recoveryRequired("x"));
}

TEST(HostUpdateReceipt, RoundTripsAndRefusesIncompleteOrForeignPhases)
{
    const HostUpdateReceipt receipt{"com.kelmar.clipboard", "1", "1", "2", "2", "CERTSHA256:" + QString(64, u'a')};
    const auto decoded = HostUpdateReceipt::decode(receipt.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, receipt);

    // Unknown extra fields do not stop decoding as long as every required field is present and the
    // phase is "installing".
    EXPECT_TRUE(HostUpdateReceipt::decode(R"({"bundleID":"a","oldVersion":"1","oldBuild":"1","newVersion":"2",
        "newBuild":"2","teamID":"-","phase":"installing","extra":3})"));
    // Refused in order: a phase other than "installing", a missing teamID, a number where a
    // version string is required, a JSON array, and no bytes at all.
    const char* refused[] = {
        R"({"bundleID":"a","oldVersion":"1","oldBuild":"1","newVersion":"2","newBuild":"2","teamID":"-","phase":"done"})",
        R"({"bundleID":"a","oldVersion":"1","oldBuild":"1","newVersion":"2","newBuild":"2","phase":"installing"})",
        R"({"bundleID":"a","oldVersion":1,"oldBuild":"1","newVersion":"2","newBuild":"2","teamID":"-","phase":"installing"})",
        "[]",
        "",
    };
    for (const char* bytes : refused)
        EXPECT_FALSE(HostUpdateReceipt::decode(bytes)) << bytes;
}

} // namespace
