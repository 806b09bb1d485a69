/*
 * Checks how resources are found: resourceDirectories gives the folders to search, with the source
 * tree's resource folder last, and resourcePath looks a relative name up in them and returns the
 * first match or nothing. For a program inside an application folder, that folder's Resources come
 * first, and anything it lacks still comes from the source tree.
 */
#include "platform/resource_locator.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(ResourceLocator, FallsBackToTheSourceTreeResources)
{
    // Test programs do not live in an application folder, so only the source tree's
    // resources are found.
    const QStringList folders = resourceDirectories();
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.last(), QDir::cleanPath(QStringLiteral(KELMAR_RESOURCES_DIR)));
    const auto audit = resourcePath(QStringLiteral("ClipboardLocalizationAudit.json"));
    ASSERT_TRUE(audit);
    EXPECT_TRUE(QFileInfo(*audit).isFile());
    EXPECT_TRUE(resourcePath(QStringLiteral("lproj/de.lproj")));
    EXPECT_FALSE(resourcePath(QStringLiteral("no-such-resource.json")));
}

TEST(ResourceLocator, PrefersTheApplicationFolderBesideTheProgram)
{
    // An application folder with an empty program folder and only lproj/de.lproj in its Resources,
    // so the audit file must come from the next folder.
    QTemporaryDir root;
    const QString bundle = root.filePath(QStringLiteral("Kelmar Clipboard.app/Contents"));
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/MacOS")));
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Resources/lproj/de.lproj")));

    const QStringList folders = resourceDirectories(bundle + QStringLiteral("/MacOS"));
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders.first(), bundle + QStringLiteral("/Resources"));
    EXPECT_EQ(resourcePath(QStringLiteral("lproj/de.lproj"), folders), bundle + QStringLiteral("/Resources/lproj/de.lproj"));
    // What the application folder lacks still comes from the next folder.
    const auto fallback = resourcePath(QStringLiteral("ClipboardLocalizationAudit.json"), folders);
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->startsWith(QDir::cleanPath(QStringLiteral(KELMAR_RESOURCES_DIR))));
}

TEST(ResourceLocator, RefusesPathsOutsideTheResources)
{
    // Climbing out directly or after going down a level, an absolute path and an empty name all
    // find nothing.
    for (const char* path : {"../CMakeLists.txt", "lproj/../../CMakeLists.txt", "/etc/passwd", ""})
        EXPECT_FALSE(resourcePath(QString::fromUtf8(path))) << path;
}

} // namespace
} // namespace kelmar
