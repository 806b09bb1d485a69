#include "platform/atomic_rename.h"
#include "platform/detached_launch.h"
#include "platform/file_digest.h"
#include "platform/file_lock.h"
#include "platform/process_handle.h"

#include "support/test_files.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace kelmar;

namespace {

using kelmar::testing::writeTestFile;

TEST(AtomicRenameTest, ExchangesTwoFoldersAndRefusesAnythingElse)
{
    QTemporaryDir folder;
    const QString a = folder.path() + "/a.app";
    const QString b = folder.path() + "/b.app";
    const QString file = folder.path() + "/file";
    ASSERT_TRUE(QDir().mkpath(a));
    ASSERT_TRUE(QDir().mkpath(b));
    writeTestFile(a + "/marker", "a");
    writeTestFile(file, "f");

    ASSERT_TRUE(exchangeFolders(a, b));
    EXPECT_TRUE(QFile::exists(b + "/marker"));
    EXPECT_FALSE(QFile::exists(a + "/marker"));

    const auto withFile = exchangeFolders(a, file);
    ASSERT_FALSE(withFile);
    EXPECT_EQ(withFile.error().code, ENOTDIR);
    EXPECT_TRUE(QFileInfo(file).isFile());

    ASSERT_TRUE(QFile::link(b, folder.path() + "/link.app"));
    EXPECT_FALSE(exchangeFolders(a, folder.path() + "/link.app"));
    EXPECT_FALSE(exchangeFolders(a, folder.path() + "/missing.app"));
}

TEST(AtomicRenameTest, NeverReplacesWhileRenaming)
{
    QTemporaryDir folder;
    writeTestFile(folder.path() + "/from", "from");
    writeTestFile(folder.path() + "/to", "to");
    const auto renamed = renameWithoutReplacing(folder.path() + "/from", folder.path() + "/to");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().code, EEXIST);
    QFile to(folder.path() + "/to");
    ASSERT_TRUE(to.open(QIODevice::ReadOnly));
    EXPECT_EQ(to.readAll(), "to");
    EXPECT_TRUE(renameWithoutReplacing(folder.path() + "/from", folder.path() + "/new"));
}

TEST(FileLockTest, AnExclusiveLockIsSeenByOthers)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/.Kelmar Clipboard.app.kelmar-update.lock";
    {
        auto held = FileLock::lockCreating(path);
        ASSERT_TRUE(held);
        const auto probe = FileLock::tryLockShared(path);
        ASSERT_FALSE(probe);
        EXPECT_EQ(probe.error().code, EWOULDBLOCK);
    }
    EXPECT_TRUE(FileLock::tryLockShared(path));
}

TEST(FileDigestTest, DigestsFilesInLowerCaseHex)
{
    QTemporaryDir folder;
    writeTestFile(folder.path() + "/empty", {});
    const auto digest = sha256OfFile(folder.path() + "/empty");
    ASSERT_TRUE(digest);
    EXPECT_EQ(lowerHexText(*digest), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_FALSE(sha256OfFile(folder.path() + "/missing"));
}

TEST(ProcessHandleTest, RefusesProcessGroupsAndSeesTheEnd)
{
    EXPECT_EQ(ProcessHandle::open(0).error().code, EINVAL);
    EXPECT_EQ(ProcessHandle::open(-1).error().code, EINVAL);

    const auto started = launchDetached("/bin/sleep", {"30"});
    ASSERT_TRUE(started);
    auto handle = ProcessHandle::open(*started);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->isRunning());
    EXPECT_TRUE(handle->executablePath()->endsWith("/sleep"));
    ASSERT_TRUE(handle->sendSignal(SIGKILL));
    for (int i = 0; i < 250 && handle->isRunning(); ++i)
        QThread::msleep(20);
    EXPECT_FALSE(handle->isRunning());
    EXPECT_FALSE(handle->executablePath());
}

TEST(DetachedLaunchTest, ReportsAProgramThatCannotRun)
{
    QTemporaryDir folder;
    writeTestFile(folder.path() + "/not-executable", "#!/bin/sh\n");
    const auto started = launchDetached(folder.path() + "/not-executable", {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().stage, DetachedLaunchError::Stage::execute);
    EXPECT_EQ(started.error().error.code, EACCES);
}

TEST(DetachedLaunchTest, StartsInANewSessionWithTheGivenEnvironment)
{
    QTemporaryDir folder;
    const QString out = folder.path() + "/out";
    const auto started = launchDetached("/bin/sh", {"-c", "echo \"$KELMAR_PROBE $(cut -d' ' -f6 /proc/$$/stat)\" > \"$0\"", out},
                                        {{"KELMAR_PROBE", "probe"}});
    ASSERT_TRUE(started);
    QByteArray content;
    for (int i = 0; i < 250 && content.isEmpty(); ++i) {
        QThread::msleep(20);
        QFile file(out);
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll().trimmed();
    }
    EXPECT_EQ(content, "probe " + QByteArray::number(*started));
}

} // namespace
