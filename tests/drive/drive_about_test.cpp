/*
 * Runs GoogleDriveAbout::decode over Drive "about" answers, one case per test, and compares each
 * result with the expected value. A missing, negative or non-numeric usage text still yields the
 * address with a byte count of zero. A numeric usage, a missing user, a non-text address, a
 * non-JSON body or a non-object body yields no value at all.
 */
#include "drive/google_drive_about.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelmar {
namespace {

struct AboutCase {
    const char* name;
    const char* answer;
    std::optional<GoogleDriveAbout> expected;
};

// gtest calls this to print a failing case, so the output shows the case's name instead of raw
// bytes.
void PrintTo(const AboutCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriveAboutAnswer : public ::testing::TestWithParam<AboutCase> {};

TEST_P(DriveAboutAnswer, ReadsTheAddressAndAByteCount)
{
    EXPECT_EQ(GoogleDriveAbout::decode(QByteArray(GetParam().answer)), GetParam().expected);
}

// The result expected whenever the usage cannot be read: the address paired with zero bytes.
const GoogleDriveAbout ada{QStringLiteral("ada@example.com"), 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveAboutAnswer,
    ::testing::Values(
        AboutCase{"Full", R"({"user":{"emailAddress":"ada@example.com"},"storageQuota":{"usageInDrive":"1234567"}})",
                  GoogleDriveAbout{QStringLiteral("ada@example.com"), 1234567}},
        AboutCase{"NoQuota", R"({"user":{"emailAddress":"ada@example.com"}})", ada},
        AboutCase{"NegativeUsage", R"({"user":{"emailAddress":"ada@example.com"},"storageQuota":{"usageInDrive":"-5"}})", ada},
        AboutCase{"UsageNotACount", R"({"user":{"emailAddress":"ada@example.com"},"storageQuota":{"usageInDrive":"lots"}})", ada},
        AboutCase{"UsageNotAText", R"({"user":{"emailAddress":"ada@example.com"},"storageQuota":{"usageInDrive":12}})", std::nullopt},
        AboutCase{"NoUser", R"({"storageQuota":{"usageInDrive":"1"}})", std::nullopt},
        AboutCase{"AddressNotAText", R"({"user":{"emailAddress":7}})", std::nullopt},
        AboutCase{"NotJson", "<html>", std::nullopt},
        AboutCase{"NotAnObject", "[1]", std::nullopt}),
    [](const ::testing::TestParamInfo<AboutCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelmar
