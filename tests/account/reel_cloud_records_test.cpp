/*
 * Checks the decoding rules for the account service's JSON replies and the display labels built
 * from login-activity rows. Sign-in and activity replies each decode as a whole or fail as a
 * whole, and each parameter case pairs a body with whether it must decode.
 */
#include "account/reel_cloud_records.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// A reply body and whether `decode` must produce a value from it.
struct ReplyCase {
    const char* name;
    const char* body;
    bool decodes;
};

class AuthReplyDecoding : public ::testing::TestWithParam<ReplyCase> {};

// Required members must be present with exactly their types, and unknown members are ignored; an
// empty name passes, while a missing, null or mistyped required member fails.
TEST_P(AuthReplyDecoding, IsStrictAboutMembersAndTypes)
{
    const auto reply = ReelCloudAuthReply::decode(QByteArray(GetParam().body));
    EXPECT_EQ(reply.hasValue(), GetParam().decodes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthReplyDecoding,
    ::testing::Values(
        ReplyCase{"complete", R"({"token":"t","user":{"id":"u","name":"N","email":"e"},"expiresAt":"x"})", true},
        ReplyCase{"emptyNameAndExtras", R"({"token":"t","user":{"id":"u","name":"","email":"e","z":1},"expiresAt":"x","q":[]})", true},
        ReplyCase{"noExpiry", R"({"token":"t","user":{"id":"u","name":"N","email":"e"}})", false},
        ReplyCase{"nullExpiry", R"({"token":"t","user":{"id":"u","name":"N","email":"e"},"expiresAt":null})", false},
        ReplyCase{"userWithoutName", R"({"token":"t","user":{"id":"u","email":"e"},"expiresAt":"x"})", false},
        ReplyCase{"numericToken", R"({"token":5,"user":{"id":"u","name":"N","email":"e"},"expiresAt":"x"})", false},
        ReplyCase{"userNotObject", R"({"token":"t","user":"u","expiresAt":"x"})", false},
        ReplyCase{"array", R"([1,2])", false},
        ReplyCase{"empty", "", false},
        ReplyCase{"html", "<html></html>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A single bad row fails the whole activity reply rather than being skipped.
class ActivityReplyDecoding : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ActivityReplyDecoding, FailsAsAWhole)
{
    const auto reply = ReelLoginActivityReply::decode(QByteArray(GetParam().body));
    EXPECT_EQ(reply.hasValue(), GetParam().decodes);
}

// Builds a one-row activity reply with fixed identity fields; `extra` supplies the remaining
// members, which the cases vary.
#define ROW(extra)                                                                                                     \
    R"({"devices":[{"id":"1","device":"MacBookPro18,3","platform":"macOS","location":"Berlin",)" extra "}]}"

// Dates need fractional seconds, in `loginAt` and in an optional `lastSeen`; `current` is required
// and `active` must be a boolean; `maskedIP` may be absent, null or a string, but not a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityReplyDecoding,
    ::testing::Values(
        ReplyCase{"emptyList", R"({"devices":[]})", true},
        ReplyCase{"noList", R"({})", false},
        ReplyCase{"minimalRow", ROW(R"("loginAt":"2025-03-04T08:15:30.250Z","current":true)"), true},
        ReplyCase{"nullAddress", ROW(R"("loginAt":"2025-03-04T08:15:30.250Z","current":true,"maskedIP":null)"), true},
        ReplyCase{"offsetZone", ROW(R"("loginAt":"2025-03-04T08:15:30.250+02:00","current":false)"), true},
        ReplyCase{"missingCurrent", ROW(R"("loginAt":"2025-03-04T08:15:30.250Z")"), false},
        ReplyCase{"stringActive", ROW(R"("loginAt":"2025-03-04T08:15:30.250Z","current":true,"active":"true")"), false},
        ReplyCase{"dateWithoutFraction", ROW(R"("loginAt":"2025-03-04T08:15:30Z","current":true)"), false},
        ReplyCase{"lastSeenWithoutFraction",
                  ROW(R"("loginAt":"2025-03-04T08:15:30.250Z","current":true,"lastSeen":"2025-03-04T08:15:30Z")"), false},
        ReplyCase{"numericAddress", ROW(R"("loginAt":"2025-03-04T08:15:30.250Z","current":true,"maskedIP":5)"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The error text names the field that failed, here a login date without fractional seconds.
TEST(ActivityReply, AnUnparsableDateSaysSo)
{
    const auto reply = ReelLoginActivityReply::decode(ROW(R"("loginAt":"2025-03-04T08:15:30Z","current":true)"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), QStringLiteral("Invalid login date"));
}

// An offset time is converted to UTC: 10:15:30.250 at +02:00 becomes 08:15:30.250 UTC.
TEST(ActivityReply, ReadsDatesAsUtc)
{
    const auto reply = ReelLoginActivityReply::decode(ROW(R"("loginAt":"2025-03-04T10:15:30.250+02:00","current":true)"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->devices.at(0).loginAt, QDateTime(QDate(2025, 3, 4), QTime(8, 15, 30, 250), Qt::UTC));
}

// Device labels come from an exact, case-sensitive match on the model identifier, so the
// lowercased identifier and `Mac17,3` are shown unchanged.
TEST(LoginDeviceLabels, FollowTheTables)
{
    ReelLoginDevice row;
    const std::pair<const char*, const char*> devices[] = {
        {"Mac17,2", "MacBook Pro (Mac17,2)"},           {"Mac17,3", "Mac17,3"},
        {"MacBookPro18,3", "MacBook Pro (MacBookPro18,3)"}, {"Macmini9,1", "Mac mini (Macmini9,1)"},
        {"iMac21,1", "iMac (iMac21,1)"},                {"macbookpro18,3", "macbookpro18,3"},
        {"MacBookAir10,1", "MacBook Air (MacBookAir10,1)"}};
    for (const auto& [device, label] : devices) {
        row.device = QString::fromUtf8(device);
        EXPECT_EQ(row.deviceLabel(), QString::fromUtf8(label)) << device;
    }

    // Providers match exactly as well: a capitalised domain reads the same as no provider.
    const std::pair<std::optional<QString>, const char*> providers[] = {
        {QStringLiteral("google.com"), "Google"},
        {QStringLiteral("facebook.com"), "Facebook"},
        {QStringLiteral("password"), "Email & Password"},
        {QStringLiteral("Google.com"), "Sign-in method not recorded"},
        {std::nullopt, "Sign-in method not recorded"}};
    for (const auto& [provider, label] : providers) {
        row.provider = provider;
        EXPECT_EQ(row.providerLabel(), QString::fromUtf8(label));
    }

    // The network label is the location, a middle dot, and the address; an address whose last part
    // is 0 is shown with `xxx` in that place.
    row.location = QStringLiteral("Berlin");
    row.maskedIP = std::nullopt;
    EXPECT_EQ(row.networkLabel(), QStringLiteral("Berlin"));
    row.maskedIP = QStringLiteral("203.0.113.0");
    EXPECT_EQ(row.networkLabel(), QStringLiteral("Berlin \u00B7 203.0.113.xxx"));
    row.maskedIP = QStringLiteral("203.0.113.10");
    EXPECT_EQ(row.networkLabel(), QStringLiteral("Berlin \u00B7 203.0.113.10"));
    // An empty location still leaves the separator at the front of the label.
    row.location = QString();
    EXPECT_TRUE(row.networkLabel().startsWith(QStringLiteral(" \u00B7")));
}

// The JSON dump keeps the members in the order id, name, email, and `fromJson` rebuilds an equal
// user from it.
TEST(AccountUser, EncodesItsMembersInOrder)
{
    const ReelCloudUser user{QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("ada@example.com")};
    EXPECT_EQ(user.toJson().dump(), R"({"id":"u1","name":"Ada","email":"ada@example.com"})");
    EXPECT_EQ(ReelCloudUser::fromJson(nlohmann::json::parse(user.toJson().dump())).value(), user);
}

} // namespace
} // namespace kelmar
