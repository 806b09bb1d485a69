// The companion tools catalog ("tools.json") the tool store downloads.
// Properties: a catalog that cannot be read has a sentence for the user; a catalog that
// passes the checks has schema 1, at most 100 tools with distinct identifiers that are
// safe file name stems, and every module download is https on the release host under
// /tools/, a ".zip" with a size within bounds, an exact SHA-256 and a ten-character team;
// the version order used for the minimum versions is a consistent order.

#include "fuzz_support.h"

#include "platform/ascii_characters.h"
#include "updates/numeric_text_order.h"
#include "updates/tool_catalog.h"

#include <QSet>

#include <algorithm>

namespace {

using namespace kelmar;

const QString toolReleaseHost = QStringLiteral("releases.example.com");
const QString toolRunningVersion = QStringLiteral("1.9");

bool allOf(const QString& text, bool (*allowed)(QChar))
{
    return std::all_of(text.begin(), text.end(), allowed);
}

bool isIdentifierStem(const QString& id)
{
    return !id.isEmpty() && id.size() <= 63 && id.front() != u'-'
        && allOf(id, [](QChar c) { return isAsciiDigit(c) || isAsciiLowerLetter(c) || c == u'-'; });
}

bool isTeam(const QString& text)
{
    return text.size() == 10 && allOf(text, [](QChar c) { return isAsciiDigit(c) || (c >= u'A' && c <= u'Z'); });
}

void checkOrder(const QString& a, const QString& b)
{
    FUZZ_CHECK(numericTextCompare(a, a) == 0);
    FUZZ_CHECK(numericTextCompare(a, b) == -numericTextCompare(b, a));
}

} // namespace

KELMAR_FUZZ_HARNESS(tool_catalog)
{
    const auto catalog = ToolCatalogDocument::decode(fuzz::inputBytes(data, size));
    if (!catalog) {
        FUZZ_CHECK(!catalog.error().isEmpty());
        return 0;
    }
    checkOrder(toolRunningVersion, catalog->appMinimumVersion);
    for (const CatalogTool& tool : catalog->tools) {
        checkOrder(tool.minimumAppVersion, catalog->appMinimumVersion);
        FUZZ_CHECK(isToolIdentifier(tool.id) == isIdentifierStem(tool.id));
    }

    const auto valid = catalog->validate(toolRunningVersion, toolReleaseHost);
    if (!valid) {
        FUZZ_CHECK(!valid.error().description().isEmpty());
        return 0;
    }
    FUZZ_CHECK(catalog->schemaVersion == 1);
    FUZZ_CHECK(catalog->tools.size() <= ToolCatalogDocument::maximumTools);
    FUZZ_CHECK(numericTextCompare(toolRunningVersion, catalog->appMinimumVersion) >= 0);
    QSet<QString> ids;
    for (const CatalogTool& tool : catalog->tools) {
        FUZZ_CHECK(isIdentifierStem(tool.id));
        FUZZ_CHECK(!ids.contains(tool.id));
        ids.insert(tool.id);
        FUZZ_CHECK(!tool.name.isEmpty());
        FUZZ_CHECK(tool.distribution == QLatin1String("core") || tool.distribution == QLatin1String("module"));
        if (tool.distribution != QLatin1String("module") || !tool.downloadURL)
            continue;
        const QUrl& url = *tool.downloadURL;
        FUZZ_CHECK(url.scheme() == QLatin1String("https") && url.host() == toolReleaseHost);
        FUZZ_CHECK(url.path().startsWith(QLatin1String("/tools/")) && url.path().endsWith(QLatin1String(".zip")));
        FUZZ_CHECK(tool.sha256 && fuzz::isHexDigest(*tool.sha256));
        FUZZ_CHECK(tool.developerTeamID && isTeam(*tool.developerTeamID));
        FUZZ_CHECK(tool.fileSize && *tool.fileSize >= 1 && *tool.fileSize <= ToolCatalogDocument::maximumModuleBytes);
        FUZZ_CHECK(tool.bundleIdentifier && tool.bundleIdentifier->contains(u'.'));
    }
    return 0;
}
