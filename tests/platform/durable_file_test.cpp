/*
 * Checks that writeFileAtomically creates missing folders owner-only (0700), gives the file mode
 * 0600, replaces an existing file and leaves no temporary behind, and reports which step failed.
 * The chmod defined below takes the place of the C library's chmod for this program: it records
 * each path it is given and then forwards the call. That record lets a test prove the file's mode
 * was never set by name. The lock is needed because chmod may be called from any thread.
 */
#include "platform/durable_file.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Every path changed by name through chmod in this test program, so a test can show
// which files were touched that way.
std::mutex changedByNameMutex;
QStringList changedByName;

} // namespace

// The path is recorded before forwarding, so a call that then fails is listed too. A mode set
// through a descriptor with fchmod never passes through here, so only changes made by name appear
// in the list.
extern "C" int chmod(const char* path, mode_t mode) noexcept
{
    {
        const std::lock_guard lock(changedByNameMutex);
        changedByName.append(QFile::decodeName(path));
    }
    using Chmod = int (*)(const char*, mode_t);
    // The real chmod is looked up once, in a thread-safe static initialisation. RTLD_NEXT finds
    // the next definition after this one, which is the C library's. memcpy moves the object
    // pointer into a function pointer, a conversion ISO C++ only conditionally allows as a cast.
    static const Chmod system = [] {
        void* symbol = ::dlsym(RTLD_NEXT, "chmod");
        Chmod function = nullptr;
        std::memcpy(&function, &symbol, sizeof function);
        return function;
    }();
    return system(path, mode);
}

namespace kelmar {
namespace {

// Only the permission bits are kept, so file type and setuid or sticky bits never disturb a
// comparison such as 0600. A stat failure gives 0, which no expectation here equals, so a missing
// path fails the check.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

TEST(DurableFile, WritesIntoNewPrivateFoldersAndReplacesInOneStep)
{
    const QString folder = applicationSupportDirectory() + "/a/b";
    const QString path = folder + "/file.bin";
    ASSERT_TRUE(writeFileAtomically(path, "first", ".t-"));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(writeFileAtomically(path, "second", ".t-"));
    EXPECT_EQ(readWholeFile(path).value(), "second");
    // QDir::Hidden is needed because the ".t-" prefix makes every temporary a dot file. An empty
    // list means the second write left no temporary behind.
    EXPECT_TRUE(QDir(folder).entryList({".t-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(DurableFile, TheModeIsSetOnTheOpenFileNeverByNameAfterTheRename)
{
    // A mode change by name after the rename would follow a link put in the file's place.
    const QString path = applicationSupportDirectory() + "/modes/file.bin";
    {
        const std::lock_guard lock(changedByNameMutex);
        changedByName.clear();
    }
    ASSERT_TRUE(writeFileAtomically(path, "data", ".t-"));
    // The second write replaces an existing file, which is the case where a later mode change by
    // name would act on whatever now sits at the path.
    ASSERT_TRUE(writeFileAtomically(path, "again", ".t-"));
    EXPECT_EQ(modeOf(path), 0600u);
    const std::lock_guard lock(changedByNameMutex);
    // On failure, every path that was changed by name is printed.
    EXPECT_FALSE(changedByName.contains(path)) << changedByName.join(u' ').toStdString();
}

TEST(DurableFile, AFailedRenameLeavesTheOldFileAndNoTemporary)
{
    // The destination is a non-empty folder, so the rename fails after the temporary exists.
    const QString folder = applicationSupportDirectory() + "/c";
    const QString destination = folder + "/target";
    // mkpath makes target a folder that is not empty, so the final rename onto it must fail.
    QDir().mkpath(destination + "/inside");
    auto result = writeFileAtomically(destination, "data", ".t-");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, FileError::Step::rename);
    EXPECT_FALSE(result.error().description().isEmpty());
    EXPECT_TRUE(QDir(folder).entryList({".t-*"}, QDir::Files | QDir::Hidden).isEmpty());
    // The old folder and its content survive the failed rename.
    EXPECT_TRUE(QFileInfo(destination + "/inside").isDir());
}

TEST(DurableFile, AFileInPlaceOfAFolderIsReported)
{
    const QString blocker = applicationSupportDirectory() + "/blocker";
    // This call uses the overload without a temporary prefix. The file it makes then blocks
    // creating blocker/inner, so the failure is reported at the createFolder step.
    ASSERT_TRUE(writeFileAtomically(blocker, "x"));
    auto result = writeFileAtomically(blocker + "/inner/file", "data");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, FileError::Step::createFolder);
}

TEST(DurableFile, PrivateTemporaryFolderIsOwnerOnly)
{
    const QString folder = privateTemporaryDirectory();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(modeOf(folder), 0700u);
}

} // namespace
} // namespace kelmar
