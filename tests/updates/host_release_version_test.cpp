/*
 * Tests how HostReleaseVersion::isNewer orders a version and build against a reference pair.
 * Dotted versions compare part by part as numbers, a missing part counts as 0, and builds break
 * ties as signed numbers. Any unreadable version or build on either side makes the answer false,
 * never true.
 */
#include "updates/host_release_version.h"

#include <gtest/gtest.h>

using kelmar::HostReleaseVersion;

namespace {

// One comparison: the pair to test, the reference pair, and the expected answer.
struct VersionCase {
    const char* version;
    const char* build;
    const char* thanVersion;
    const char* thanBuild;
    bool newer;
};

class HostReleaseVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HostReleaseVersionTest, OrdersVersionsThenBuilds)
{
    const VersionCase& c = GetParam();
    // On failure, both pairs are printed in "version (build)" form.
    EXPECT_EQ(HostReleaseVersion::isNewer(c.version, c.build, c.thanVersion, c.thanBuild), c.newer)
        << c.version << " (" << c.build << ") against " << c.thanVersion << " (" << c.thanBuild << ")";
}

// The last four cases sit at the 64-bit limits: the largest signed value is readable, and one more
// than it is unreadable, so the answer is false.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostReleaseVersionTest,
    ::testing::Values(VersionCase{"1.10", "5", "1.9", "9", true},          // numeric, not textual, parts
                      VersionCase{"1.9", "9", "1.10", "5", false},
                      VersionCase{"1.2", "8", "1.2.0", "7", true},         // missing parts count as 0
                      VersionCase{"01.2", "7", "1.2", "7", false},         // equal is not newer
                      VersionCase{"1.2", "7", "1.2", "7", false},
                      VersionCase{"1.2.1", "1", "1.2", "99", true},
                      VersionCase{"2", "+3", "2", "-4", true},             // signed builds
                      VersionCase{"1.3", "x", "1.2", "1", false},          // unreadable build
                      VersionCase{"1.3", "", "1.2", "1", false},
                      VersionCase{"1.3", "1", "1.2", "1 ", false},
                      VersionCase{"1.3", "1", "1.2 ", "1", false},         // unreadable reference version
                      VersionCase{"1.3", "1", "1.a", "1", false},
                      VersionCase{"1..3", "1", "1.2", "1", false},
                      VersionCase{"1.3.", "1", "1.2", "1", false},
                      VersionCase{".1.3", "1", "1.2", "1", false},
                      VersionCase{"1-3", "1", "1.2", "1", false},
                      VersionCase{"1.+3", "1", "1.2", "1", false},         // signs only in builds
                      VersionCase{"-1", "1", "-2", "1", false},
                      VersionCase{"", "1", "1.2", "1", false},
                      VersionCase{"1.3\n", "1", "1.2", "1", false},
                      VersionCase{"1.12345678901234567890", "1", "1.2", "1", false}, // does not fit 64 bits
                      VersionCase{"9223372036854775807", "1", "1", "1", true},
                      VersionCase{"1", "9223372036854775807", "1", "-9223372036854775808", true},
                      VersionCase{"1", "9223372036854775808", "1", "1", false}));

} // namespace
