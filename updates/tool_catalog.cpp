/*
 * Decodes the tools catalog JSON into CatalogTool entries, then validates it against the running
 * application and the release host. decode checks only structure and field types; each Unreadable
 * thrown by the field readers or decodeTool becomes a single message. validate then applies the
 * value rules to a decoded document and maps each broken rule to a ToolStoreError case.
 */
#include "updates/tool_catalog.h"

#include "updates/app_release_catalog.h"
#include "updates/json_fields.h"
#include "updates/numeric_text_order.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

namespace kelmar {
namespace {

using nlohmann::json;
using namespace JsonFields;

// Exact, case-sensitive names. A tool whose category or distribution is not in these lists makes
// the whole catalog invalid.
const QStringList categories = {QStringLiteral("Productivity"), QStringLiteral("PDF"),     QStringLiteral("Images"),
                                QStringLiteral("Reel"),         QStringLiteral("Downloads"), QStringLiteral("System"),
                                QStringLiteral("Cleaner"),      QStringLiteral("Utilities")};
const QStringList distributions = {QStringLiteral("core"), QStringLiteral("module")};

// The pattern matches the whole text: "$" alone would also accept a final line feed.
bool wholeMatch(const QString& text, const QRegularExpression& expression)
{
    // The start and length checks decide a whole match, so an id such as "abc\n" is refused even
    // though "^…$" alone would let the final line feed through.
    const QRegularExpressionMatch match = expression.match(text);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size();
}

// User-perceived characters (grapheme clusters).
qsizetype characterCount(const QString& text)
{
    // Counting grapheme boundaries limits names by what the user sees, not by UTF-16 units: a
    // thumbs-up with a skin tone takes four units but counts as one. Empty text has no boundary
    // after the start, so it counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

CatalogTool decodeTool(const json& object)
{
    // Throws Unreadable like the field readers do; decode turns every such throw into one message.
    if (!object.is_object())
        throw Unreadable{QStringLiteral("a tool entry is not an object")};
    CatalogTool tool;
    tool.id = requiredText(object, "id");
    tool.name = requiredText(object, "name");
    tool.description = requiredText(object, "description");
    tool.category = requiredText(object, "category");
    tool.icon = requiredText(object, "icon");
    tool.version = requiredText(object, "version");
    tool.minimumAppVersion = requiredText(object, "minimumAppVersion");
    tool.minimumMacOSVersion = requiredText(object, "minimumMacOSVersion");
    tool.architectures = requiredTextList(object, "architectures");
    tool.distribution = requiredText(object, "distribution");
    tool.downloadURL = JsonFields::optionalAbsoluteUrl(object, "downloadURL");
    tool.fileSize = optionalInteger(object, "fileSize");
    tool.sha256 = optionalText(object, "sha256");
    tool.bundleIdentifier = optionalText(object, "bundleIdentifier");
    tool.developerTeamID = optionalText(object, "developerTeamID");
    tool.releaseNotes = requiredText(object, "releaseNotes");
    return tool;
}

bool moduleDownloadIsAcceptable(const CatalogTool& tool, const QString& releaseHost)
{
    static const QRegularExpression digest(QStringLiteral("^[a-fA-F0-9]{64}$"));
    static const QRegularExpression team(QStringLiteral("^[A-Z0-9]{10}$"));
    // Dereferenced without a check because validate calls this only when downloadURL is present.
    const QUrl& url = *tool.downloadURL;
    // The file-name check refuses a path that ends in just "/.zip". The team ID must be exactly
    // ten characters of A-Z and 0-9, the size 1 to maximumModuleBytes, and the bundle identifier
    // must contain a dot.
    return ReleaseCatalogRules::isReleaseDownload(tool.downloadURL, releaseHost) && url.path().endsWith(QLatin1String(".zip")) && url.fileName() != QLatin1String(".zip") && tool.sha256
        && wholeMatch(*tool.sha256, digest) && tool.developerTeamID && wholeMatch(*tool.developerTeamID, team) && tool.fileSize
        && *tool.fileSize >= 1 && *tool.fileSize <= ToolCatalogDocument::maximumModuleBytes && tool.bundleIdentifier
        && tool.bundleIdentifier->contains(u'.');
}

} // namespace

bool isToolIdentifier(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]{0,62}$"));
    return wholeMatch(id, pattern);
}

Expected<ToolCatalogDocument, QString> ToolCatalogDocument::decode(const QByteArray& bytes)
{
    // With exceptions off, a syntax error gives a discarded value instead of throwing, so the
    // catch below only ever sees Unreadable.
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return unexpected(QStringLiteral("The tools catalog is not a JSON object."));
    try {
        ToolCatalogDocument catalog;
        catalog.schemaVersion = integerOf(required(document, "schemaVersion"), "schemaVersion");
        catalog.appMinimumVersion = requiredText(document, "appMinimumVersion");
        const json& tools = required(document, "tools");
        if (!tools.is_array())
            throw Unreadable{QStringLiteral("tools is not an array")};
        for (const json& entry : tools)
            catalog.tools.push_back(decodeTool(entry));
        return catalog;
    } catch (const Unreadable& unreadable) {
        return unexpected(QStringLiteral("The tools catalog is unreadable: %1.").arg(unreadable.reason));
    }
}

Expected<void, ToolStoreError> ToolCatalogDocument::validate(const QString& runningAppVersion, const QString& releaseHost) const
{
    using Case = ToolStoreError::Case;
    // The schema must be exactly 1. The running version is compared numerically, so "2.10" meets a
    // minimum of "2.9".
    if (schemaVersion != 1 || tools.size() > maximumTools || numericTextCompare(runningAppVersion, appMinimumVersion) < 0)
        return unexpected(ToolStoreError(Case::incompatibleCatalog));
    QSet<QString> seen;
    for (const CatalogTool& tool : tools) {
        // The first use of an id is accepted and any later duplicate fails the catalog.
        if (!isToolIdentifier(tool.id) || seen.contains(tool.id))
            return unexpected(ToolStoreError(Case::invalidCatalog));
        seen.insert(tool.id);
        const qsizetype nameLength = characterCount(tool.name);
        // A name must be 1 to 80 characters. A description may be empty but at most 500
        // characters.
        if (nameLength == 0 || nameLength > 80 || characterCount(tool.description) > 500 || !distributions.contains(tool.distribution)
            || !categories.contains(tool.category))
            return unexpected(ToolStoreError(Case::invalidCatalog));
        // Only modules that give a download address have it checked. A module without one passes,
        // and the download fields of core tools are never examined.
        if (tool.distribution == QLatin1String("module") && tool.downloadURL && !moduleDownloadIsAcceptable(tool, releaseHost))
            return unexpected(ToolStoreError(Case::invalidPackage));
    }
    return {};
}

} // namespace kelmar
