/*
 * Tests for decoding and validating the tool catalog, and for the numeric text order used to
 * compare version strings. Helpers build one valid core tool and one valid module, wrap them in a
 * schema-1 catalog, and apply a single change per case. validate decodes the JSON first and then
 * checks it against a running version and an allowed host. It reports either no error or the error
 * kind. A parameterised suite walks boundary cases for each rule. Plain tests cover decode
 * failures and the digit-run comparison.
 */
#include "updates/numeric_text_order.h"
#include "updates/tool_catalog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace kelmar {
namespace {

using nlohmann::json;
using Case = ToolStoreError::Case;

// The allowed release host passed to validate; module download addresses must use it.
const QString host = QStringLiteral("releases.example.com");

// A core tool that passes every rule. Callers pass an id when a catalog needs several tools,
// because duplicate ids are rejected.
json coreTool(const std::string& id = "clip-tool")
{
    return {{"id", id},
            {"name", "Clip Tool"},
            {"description", "Does one thing."},
            {"category", "Utilities"},
            {"icon", "wrench"},
            {"version", "1.2"},
            {"minimumAppVersion", "1.0"},
            {"minimumMacOSVersion", "12"},
            {"architectures", {"arm64"}},
            {"distribution", "core"},
            {"releaseNotes", ""}};
}

// A valid module built from the core tool by adding the package fields (download address on the
// allowed host under /tools/, size, 64-character digest, team ID, bundle identifier).
json moduleTool()
{
    json tool = coreTool("frame-grab");
    tool["distribution"] = "module";
    tool["downloadURL"] = "https://releases.example.com/tools/frame-grab-1.2.zip";
    tool["fileSize"] = 1024;
    tool["sha256"] = std::string(64, 'a');
    tool["developerTeamID"] = "ABCDE12345";
    tool["bundleIdentifier"] = "com.kelmar.framegrab";
    return tool;
}

json catalogWith(json tools)
{
    return {{"schemaVersion", 1}, {"appMinimumVersion", "1.0"}, {"tools", std::move(tools)}};
}

// Decoding must succeed for every case, so a decode failure fails the test here and returns
// badResponse. That keeps a broken fixture from passing as an expected validation error. The
// result is nullopt when the catalog is valid, else the kind of the first error.
std::optional<Case> validate(const json& document, const QString& appVersion = QStringLiteral("1.9"))
{
    const auto decoded = ToolCatalogDocument::decode(QByteArray::fromStdString(document.dump()));
    EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().toStdString());
    if (!decoded)
        return Case::badResponse;
    const auto valid = decoded->validate(appVersion, host);
    return valid ? std::nullopt : std::optional(valid.error().kind);
}

struct ValidationCase {
    const char* name;
    std::function<json()> document;
    std::optional<Case> expected;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ValidationCase& c, std::ostream* out)
{
    *out << c.name;
}

// The tool is taken by value, so each case changes its own copy before it is wrapped as the only
// entry.
json withTool(const std::function<void(json&)>& change, json tool = coreTool())
{
    change(tool);
    return catalogWith(json::array({tool}));
}

json withModule(const std::function<void(json&)>& change)
{
    return withTool(change, moduleTool());
}

// Ids run tool-0, tool-1, …, so a count-based case trips only the size limit, never the duplicate
// rule.
json tools(std::size_t count)
{
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(coreTool("tool-" + std::to_string(i)));
    return catalogWith(list);
}

class ToolCatalogValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ToolCatalogValidationTest, AppliesTheRulesInOrder)
{
    // document is a function, so each case builds a fresh catalog when it runs.
    EXPECT_EQ(validate(GetParam().document()), GetParam().expected);
}

// set and erase return mutators for withTool. The key and value are captured by copy, so the
// lambdas stay valid after the case list is built.
const auto set = [](const char* key, json value) { return [key, value](json& tool) { tool[key] = value; }; };
const auto erase = [](const char* key) { return [key](json& tool) { tool.erase(key); }; };

// Cases come in pairs around each limit: 100 passes and 101 fails the tool count, 63 vs 64 the id
// length, 80 vs 81 the name, 500 vs 501 the description, and 1,500,000,000 vs 1,500,000,001 the
// module size. Catalog-level problems give incompatibleCatalog, tool fields give invalidCatalog,
// and module package fields give invalidPackage. A core tool's downloadURL is not checked at all.
INSTANTIATE_TEST_SUITE_P(
    Rules, ToolCatalogValidationTest,
    ::testing::Values(
        ValidationCase{"ValidCoreAndModule", [] { return catalogWith(json::array({coreTool(), moduleTool()})); }, std::nullopt},
        ValidationCase{"EmptyList", [] { return catalogWith(json::array()); }, std::nullopt},
        ValidationCase{"SchemaTwo", [] { json c = catalogWith(json::array()); c["schemaVersion"] = 2; return c; }, Case::incompatibleCatalog},
        ValidationCase{"HundredTools", [] { return tools(100); }, std::nullopt},
        ValidationCase{"HundredAndOneTools", [] { return tools(101); }, Case::incompatibleCatalog},
        ValidationCase{"AppMinimumAboveRunning", [] { json c = catalogWith(json::array()); c["appMinimumVersion"] = "1.10"; return c; },
                       Case::incompatibleCatalog},
        ValidationCase{"OneLetterId", [] { return withTool(set("id", "a")); }, std::nullopt},
        ValidationCase{"SixtyThreeCharacterId", [] { return withTool(set("id", std::string(63, 'a'))); }, std::nullopt},
        ValidationCase{"SixtyFourCharacterId", [] { return withTool(set("id", std::string(64, 'a'))); }, Case::invalidCatalog},
        ValidationCase{"IdStartingWithHyphen", [] { return withTool(set("id", "-tool")); }, Case::invalidCatalog},
        ValidationCase{"IdWithUpperCase", [] { return withTool(set("id", "Tool")); }, Case::invalidCatalog},
        ValidationCase{"IdWithUnderscore", [] { return withTool(set("id", "my_tool")); }, Case::invalidCatalog},
        ValidationCase{"IdWithTrailingNewline", [] { return withTool(set("id", "tool\n")); }, Case::invalidCatalog},
        ValidationCase{"DuplicateIds", [] { return catalogWith(json::array({coreTool(), coreTool()})); }, Case::invalidCatalog},
        ValidationCase{"EightyCharacterName", [] { return withTool(set("name", std::string(80, 'n'))); }, std::nullopt},
        ValidationCase{"EightyGraphemeName", [] {
                           // The 80 repetitions are 160 code points and 240 UTF-8 bytes. The name
                           // passes only if its length is counted in user-perceived characters.
                           std::string name;
                           for (int i = 0; i < 80; ++i)
                               name += "e\xCC\x81"; // e + combining acute: one character
                           return withTool(set("name", name));
                       }, std::nullopt},
        ValidationCase{"EightyOneCharacterName", [] { return withTool(set("name", std::string(81, 'n'))); }, Case::invalidCatalog},
        ValidationCase{"EmptyName", [] { return withTool(set("name", "")); }, Case::invalidCatalog},
        ValidationCase{"FiveHundredCharacterDescription", [] { return withTool(set("description", std::string(500, 'd'))); }, std::nullopt},
        ValidationCase{"FiveHundredOneCharacterDescription", [] { return withTool(set("description", std::string(501, 'd'))); },
                       Case::invalidCatalog},
        ValidationCase{"UnknownDistribution", [] { return withTool(set("distribution", "plugin")); }, Case::invalidCatalog},
        ValidationCase{"CategoryPDF", [] { return withTool(set("category", "PDF")); }, std::nullopt},
        ValidationCase{"CategoryInLowerCase", [] { return withTool(set("category", "pdf")); }, Case::invalidCatalog},
        ValidationCase{"ModuleOnAnotherHost", [] { return withModule(set("downloadURL", "https://evil.example.com/tools/a.zip")); },
                       Case::invalidPackage},
        ValidationCase{"ModuleOverPlainHttp", [] { return withModule(set("downloadURL", "http://releases.example.com/tools/a.zip")); },
                       Case::invalidPackage},
        ValidationCase{"ModuleOutsideTools", [] { return withModule(set("downloadURL", "https://releases.example.com/other/a.zip")); },
                       Case::invalidPackage},
        ValidationCase{"ModuleClimbingOutOfTools",
                       [] { return withModule(set("downloadURL", "https://releases.example.com/tools/../a.zip")); },
                       Case::invalidPackage},
        ValidationCase{"ModuleClimbingOutPercentEncoded",
                       [] { return withModule(set("downloadURL", "https://releases.example.com/tools/%2e%2e/a.zip")); },
                       Case::invalidPackage},
        ValidationCase{"ModuleNotZip", [] { return withModule(set("downloadURL", "https://releases.example.com/tools/a.tar")); },
                       Case::invalidPackage},
        ValidationCase{"ModuleWithoutDownload", [] {
                           // A module with no download fields is accepted, while moduleTool with
                           // only fileSize or bundleIdentifier erased is rejected. So the package
                           // checks apply once a download address is present.
                           json tool = coreTool();
                           tool["distribution"] = "module";
                           return catalogWith(json::array({tool}));
                       }, std::nullopt},
        ValidationCase{"ModuleSizeZero", [] { return withModule(set("fileSize", 0)); }, Case::invalidPackage},
        ValidationCase{"ModuleSizeAtLimit", [] { return withModule(set("fileSize", 1'500'000'000)); }, std::nullopt},
        ValidationCase{"ModuleSizeOverLimit", [] { return withModule(set("fileSize", 1'500'000'001)); }, Case::invalidPackage},
        ValidationCase{"ModuleWithoutSize", [] { return withModule(erase("fileSize")); }, Case::invalidPackage},
        ValidationCase{"ModuleShortDigest", [] { return withModule(set("sha256", std::string(63, 'a'))); }, Case::invalidPackage},
        ValidationCase{"ModuleUpperCaseDigest", [] { return withModule(set("sha256", std::string(64, 'F'))); }, std::nullopt},
        ValidationCase{"ModuleLowerCaseTeam", [] { return withModule(set("developerTeamID", "abcde12345")); }, Case::invalidPackage},
        ValidationCase{"ModuleBundleIdWithoutDot", [] { return withModule(set("bundleIdentifier", "framegrab")); }, Case::invalidPackage},
        ValidationCase{"ModuleWithoutBundleId", [] { return withModule(erase("bundleIdentifier")); }, Case::invalidPackage},
        ValidationCase{"CoreWithBadDownloadIsNotChecked", [] { return withTool(set("downloadURL", "https://evil.example.com/x")); },
                       std::nullopt}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// As text, "1.10" sorts before "1.9". The expected results hold only if 10 and 9 are compared as
// numbers, so 1.10 is the higher version.
TEST(ToolCatalogTest, TheApplicationVersionIsComparedNumerically)
{
    json catalog = catalogWith(json::array());
    catalog["appMinimumVersion"] = "1.9";
    EXPECT_EQ(validate(catalog, QStringLiteral("1.10")), std::nullopt);
    catalog["appMinimumVersion"] = "1.10";
    EXPECT_EQ(validate(catalog, QStringLiteral("1.9")), Case::incompatibleCatalog);
    EXPECT_EQ(validate(catalog, QStringLiteral("1.10")), std::nullopt);
}

// Decoding rejects a missing required field (releaseNotes), a relative downloadURL, a fileSize
// given as text, and a top-level array. A null optional field such as sha256 still decodes.
TEST(ToolCatalogTest, DecodingFailsOnMissingOrMistypedFieldsAndRelativeAddresses)
{
    const auto decodes = [](const json& document) { return bool(ToolCatalogDocument::decode(QByteArray::fromStdString(document.dump()))); };
    EXPECT_TRUE(decodes(catalogWith(json::array({coreTool()}))));
    json missingNotes = coreTool();
    missingNotes.erase("releaseNotes");
    EXPECT_FALSE(decodes(catalogWith(json::array({missingNotes}))));
    json nullOptional = moduleTool();
    nullOptional["sha256"] = nullptr;
    EXPECT_TRUE(decodes(catalogWith(json::array({nullOptional}))));
    json relative = moduleTool();
    relative["downloadURL"] = "tools/a.zip";
    EXPECT_FALSE(decodes(catalogWith(json::array({relative}))));
    json textSize = moduleTool();
    textSize["fileSize"] = "12";
    EXPECT_FALSE(decodes(catalogWith(json::array({textSize}))));
    EXPECT_FALSE(bool(ToolCatalogDocument::decode("[]")));
}

// Digit runs compare by value. "1.007" equals "1.7" because leading zeros do not count. A missing
// part sorts first, so "1.2" < "1.2.1". Runs longer than 64 bits still compare correctly.
// Non-digits compare as text, so "1.2a" < "1.2b".
TEST(NumericTextOrderTest, ComparesDigitRunsAsNumbers)
{
    EXPECT_LT(numericTextCompare("1.9", "1.10"), 0);
    EXPECT_GT(numericTextCompare("1.10", "1.9"), 0);
    EXPECT_EQ(numericTextCompare("1.007", "1.7"), 0);
    EXPECT_LT(numericTextCompare("1.2", "1.2.1"), 0);
    EXPECT_LT(numericTextCompare("2", "10"), 0);
    EXPECT_GT(numericTextCompare("99999999999999999999999", "99999999999999999999998"), 0);
    EXPECT_LT(numericTextCompare("1.2a", "1.2b"), 0);
}

} // namespace
} // namespace kelmar
