/*
 * Tests the low-level platform helpers: swapping two folders, renaming without replacing, advisory
 * file locks, SHA-256 digests of files and descriptors, process handles, and launching a program
 * detached from this process. The launch tests read /proc to confirm what the started program
 * inherited: its parent, signal masks, open descriptors and session.
 */
#include "platform/atomic_rename.h"
#include "platform/detached_launch.h"
#include "platform/file_digest.h"
#include "platform/file_pieces.h"
#include "platform/file_lock.h"
#include "platform/process_handle.h"

#include "support/test_files.h"
#include "support/wait_until.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelmar;

namespace {

using kelmar::testing::waitUntil;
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

    // After the swap, the marker made in a is found under b and no longer under a.
    ASSERT_TRUE(exchangeFolders(a, b));
    EXPECT_TRUE(QFile::exists(b + "/marker"));
    EXPECT_FALSE(QFile::exists(a + "/marker"));

    // Swapping a folder with a regular file is refused with ENOTDIR, and the file stays where it
    // was.
    const auto withFile = exchangeFolders(a, file);
    ASSERT_FALSE(withFile);
    EXPECT_EQ(withFile.error().code, ENOTDIR);
    EXPECT_TRUE(QFileInfo(file).isFile());

    ASSERT_TRUE(QFile::link(b, folder.path() + "/link.app"));
    // A symbolic link to a folder and a missing path are both refused. Only failure is checked,
    // not the error code.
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
    // The existing destination gives EEXIST and its content "to" is left intact. Renaming to a
    // free name then succeeds.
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
        // lockCreating makes the lock file if it is absent and holds an exclusive lock until held
        // leaves this scope.
        auto held = FileLock::lockCreating(path);
        ASSERT_TRUE(held);
        const auto probe = FileLock::tryLockShared(path);
        ASSERT_FALSE(probe);
        // While the exclusive lock is held, a shared attempt fails at once with EWOULDBLOCK
        // instead of waiting. Once the scope ends and the lock is released, the same attempt
        // succeeds.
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

// Files are read in pieces through a buffer sized to the file: every size around a piece's
// edge, what is left after a seek, and a pipe (no size to go by) digest all their bytes.
TEST(FileDigestTest, DigestsEveryByteWhateverTheSizeOrKindOfFile)
{
    QTemporaryDir folder;
    const qsizetype piece = qsizetype(largestFilePiece);
    // The sizes sit just below, on and just above one piece boundary, plus three whole pieces and
    // a remainder of 5 bytes. This catches a dropped or doubled final piece.
    for (const qsizetype size : {qsizetype(1), qsizetype(4095), piece - 1, piece, piece + 1, 3 * piece + 5}) {
        SCOPED_TRACE(size);
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char((i * 131) ^ (i >> 11));
        const QString path = folder.filePath(QString::number(size));
        writeTestFile(path, content);
        const auto whole = sha256OfFile(path);
        ASSERT_TRUE(whole);
        EXPECT_EQ(*whole, QCryptographicHash::hash(content, QCryptographicHash::Sha256));

        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // sha256OfOpenFile digests from the current offset to the end. For example, size 4095
        // seeks to 2047 and expects the digest of the last 2048 bytes.
        ASSERT_EQ(::lseek(fd, size / 2, SEEK_SET), size / 2);
        const auto rest = sha256OfOpenFile(fd);
        ::close(fd);
        ASSERT_TRUE(rest);
        EXPECT_EQ(*rest, QCryptographicHash::hash(content.mid(size / 2), QCryptographicHash::Sha256));
    }

    int ends[2];
    // A pipe reports no size, so the reader cannot size its buffer ahead. Closing the write end
    // gives the reader its end of file.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // A separate writer thread is needed because 200,000 bytes exceeds what a pipe holds. A single
    // thread writing everything first would block forever.
    const QByteArray sent(200'000, 'p'); // more than a pipe holds: the writer waits for the reader
    std::thread writer([&] {
        for (qsizetype done = 0; done < sent.size();) {
            const ssize_t wrote = ::write(ends[1], sent.constData() + done, size_t(sent.size() - done));
            // Stops on an error or a zero-byte write, so the read end still sees end of file when
            // the write end closes.
            if (wrote <= 0)
                break;
            done += wrote;
        }
        ::close(ends[1]);
    });
    const auto piped = sha256OfOpenFile(ends[0]);
    writer.join();
    ::close(ends[0]);
    ASSERT_TRUE(piped);
    EXPECT_EQ(*piped, QCryptographicHash::hash(sent, QCryptographicHash::Sha256));
}

TEST(ProcessHandleTest, RefusesProcessGroupsAndSeesTheEnd)
{
    // Process number 0 and -1 would address a process group or every process rather than a single
    // process, so both are refused with EINVAL.
    EXPECT_EQ(ProcessHandle::open(0).error().code, EINVAL);
    EXPECT_EQ(ProcessHandle::open(-1).error().code, EINVAL);

    // A 30-second sleep is still running when checked. It is then killed, and for up to 10,000 ms
    // the test waits for the handle to see the end.
    const auto started = launchDetached("/bin/sleep", {"30"});
    ASSERT_TRUE(started);
    auto handle = ProcessHandle::open(*started);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->isRunning());
    EXPECT_TRUE(handle->executablePath()->endsWith("/sleep"));
    ASSERT_TRUE(handle->sendSignal(SIGKILL));
    EXPECT_TRUE(waitUntil([&] { return !handle->isRunning(); }, 10'000));
    // Once the process is gone, no executable path can be read.
    EXPECT_FALSE(handle->executablePath());
}

TEST(DetachedLaunchTest, ReportsAProgramThatCannotRun)
{
    QTemporaryDir folder;
    // The file is not marked executable, so execution fails with EACCES and the failure is
    // reported at the execute stage.
    writeTestFile(folder.path() + "/not-executable", "#!/bin/sh\n");
    const auto started = launchDetached(folder.path() + "/not-executable", {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().stage, DetachedLaunchError::Stage::execute);
    EXPECT_EQ(started.error().error.code, EACCES);
}

TEST(DetachedLaunchTest, ReportsWhyAProgramCannotRun)
{
    QTemporaryDir folder;
    writeTestFile(folder.path() + "/no-known-format", "not a program\n");
    // The file is readable and executable by its owner, but it has neither a known binary format
    // nor a "#!" line.
    ASSERT_TRUE(QFile::setPermissions(folder.path() + "/no-known-format", QFile::ReadOwner | QFile::ExeOwner));
    const struct {
        QString program;
        int error;
    } cases[] = {
        {folder.path() + "/missing", ENOENT},
        {folder.path(), EACCES},
        {folder.path() + "/no-known-format", ENOEXEC},
        {folder.path() + "/no-known-format/below", ENOTDIR},
    };
    for (const auto& [program, error] : cases) {
        SCOPED_TRACE(program.toStdString());
        const auto started = launchDetached(program, {"argument"}, {{"KELMAR_PROBE", "probe"}});
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().stage, DetachedLaunchError::Stage::execute);
        EXPECT_EQ(started.error().error.code, error);
    }
}

// Returns the value after "Name:" in /proc/<pid>/status, or an empty string if the file cannot be
// read or the field is absent.
std::string detachedStatusLine(pid_t pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ":"))
            return line.mid(name.size() + 1).trimmed().toStdString();
    }
    return {};
}

// "0 /dev/null, 1 /dev/null, ..." in the order of the descriptor numbers.
std::string detachedDescriptorTargets(pid_t pid)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    QStringList targets;
    // entryList orders names as text, which would put "10" before "2", so the numbers are sorted
    // numerically below.
    const QStringList fds = QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    std::vector<int> numbers;
    for (const QString& fd : fds)
        numbers.push_back(fd.toInt());
    std::sort(numbers.begin(), numbers.end());
    for (int fd : numbers)
        targets << QString::number(fd) + " " + QFile::symLinkTarget(folder + "/" + QString::number(fd));
    return targets.join(", ").toStdString();
}

TEST(DetachedLaunchTest, TheProgramIsNotOurChildAndKeepsNothingOfOurs)
{
    // What the program must not inherit: a descriptor without close-on-exec, an ignored
    // signal and a blocked one.
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    // F_DUPFD returns the lowest free descriptor at or above 200, without close-on-exec, so a leak
    // into the launched program would show.
    const int inherited = ::fcntl(zero, F_DUPFD, 200);
    ::close(zero);
    ASSERT_GE(inherited, 200);
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &previousAction), 0);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // SIGUSR1 is blocked and SIGUSR2 ignored only around the launch. Both are restored right after
    // it, so this process ends up as it was.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);

    const auto started = launchDetached("/bin/sleep", {"30"});

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGUSR2, &previousAction, nullptr);
    ::close(inherited);
    ASSERT_TRUE(started);
    auto handle = ProcessHandle::open(*started);
    ASSERT_TRUE(handle);

    // waitpid failing with ECHILD shows the program is not this process's child.
    EXPECT_EQ(::waitpid(*started, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_NE(detachedStatusLine(*started, "PPid"), std::to_string(::getpid()));
    // All-zero SigBlk and SigIgn show that the launch cleared the inherited block and the ignored
    // disposition.
    EXPECT_EQ(detachedStatusLine(*started, "SigBlk"), "0000000000000000");
    EXPECT_EQ(detachedStatusLine(*started, "SigIgn"), "0000000000000000");
    // The kernel closes the close-on-exec descriptors just after the program's memory is
    // in place, which is when the launch returns.
    const std::string expected = "0 /dev/null, 1 /dev/null, 2 /dev/null";
    std::string descriptors;
    // The result of waitUntil is not checked, so that the EXPECT below prints the descriptor list
    // actually seen.
    waitUntil([&] { return (descriptors = detachedDescriptorTargets(*started)) == expected; }, 10'000);
    EXPECT_EQ(descriptors, expected);
    ASSERT_TRUE(handle->sendSignal(SIGKILL));
}

TEST(DetachedLaunchTest, StartsInANewSessionWithTheGivenEnvironment)
{
    QTemporaryDir folder;
    const QString out = folder.path() + "/out";
    // The script writes its environment value and field 6 of /proc/$$/stat, the session ID, into
    // the file named by $0. A new session led by the shell makes that ID equal to the launched
    // process number.
    const auto started = launchDetached("/bin/sh", {"-c", "echo \"$KELMAR_PROBE $(cut -d' ' -f6 /proc/$$/stat)\" > \"$0\"", out},
                                        {{"KELMAR_PROBE", "probe"}});
    ASSERT_TRUE(started);
    // The shell writes its line in one go; it is read once it ends in a newline.
    QByteArray content;
    waitUntil(
        [&] {
            QFile file(out);
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            // The file may exist before echo finishes writing, so only a line ending in a newline
            // counts as complete.
            return content.endsWith('\n');
        },
        10'000);
    EXPECT_EQ(content.trimmed(), "probe " + QByteArray::number(*started));
}

} // namespace
