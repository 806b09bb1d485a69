// Every history file is read by one rule, whether the history loads it or rebuilds itself
// from its payload files: only a regular file within the largest size a history file can
// have is opened; a link, a pipe, a folder or a device in its place is never opened.
#include "clipboard_model_fixture.h"

#include "platform/unique_fd.h"
#include "support/bytes_read.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;

// Should a pipe's reader still wait after a minute, this gives it a writer that goes at
// once: code that opens the pipe then goes on (and the test fails) instead of hanging.
class PipeRelease final {
public:
    explicit PipeRelease(QString pipe)
        : thread_([this, pipe = std::move(pipe)] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, std::chrono::minutes(1), [this] { return done_; }))
                  return;
              const UniqueFd writer(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
          })
    {
    }
    ~PipeRelease()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

struct Entry {
    const char* name;
    // Puts the entry at the path; false when this machine cannot make it (a device node
    // needs the right to make one).
    std::function<bool(ClipboardModelTest&, const QString&, const QByteArray& sealedContent)> make;
    bool read;
};

std::vector<Entry> entries()
{
    return {
        {"link to a readable history file elsewhere",
         [](ClipboardModelTest& test, const QString& path, const QByteArray& sealed) {
             const QString elsewhere = QFileInfo(test.folder_).path() + u"/elsewhere-"_s + QFileInfo(path).fileName();
             test.putFile(elsewhere, sealed);
             return QFile::link(elsewhere, path);
         },
         false},
        {"pipe without a writer",
         [](ClipboardModelTest&, const QString& path, const QByteArray&) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         },
         false},
        {"folder", [](ClipboardModelTest&, const QString& path, const QByteArray&) { return QDir().mkdir(path); }, false},
        {"device node",
         [](ClipboardModelTest&, const QString& path, const QByteArray&) {
             return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0; // null
         },
         false},
        {"larger than any history file",
         [](ClipboardModelTest& test, const QString& path, const QByteArray& sealed) {
             test.putFile(path, sealed);
             return ::truncate(QFile::encodeName(path).constData(), ClipboardSecureStorage::maximumFileSize + 1) == 0;
         },
         false},
        {"regular file",
         [](ClipboardModelTest& test, const QString& path, const QByteArray& sealed) {
             test.putFile(path, sealed);
             return true;
         },
         true},
    };
}

QByteArray sealed(const QByteArray& plaintext)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"sealed"_s);
    EXPECT_TRUE(ClipboardSecureStorage::write(plaintext, file));
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

TEST_F(ClipboardModelTest, HistoryFilesAreOpenedOnlyAsRegularFilesWithinTheLimit)
{
    for (const Entry& entry : entries()) {
        for (const bool index : {true, false}) {
            SCOPED_TRACE(std::string(entry.name) + (index ? " as the index" : " as a payload file of a rebuilt history"));
            renewHome();
            ASSERT_TRUE(createPrivateFolder(folder_));
            const ClipboardRecord kept = text(u"kept"_s, 10);
            const ClipboardRecord other{QUuid::createUuid(), ClipboardKind::text, u"other"_s, now_, std::nullopt, false,
                                        std::nullopt};
            QString entryPath;
            if (index) {
                entryPath = path(u"history.json"_s);
                if (!entry.make(*this, entryPath, sealed(encodeHistoryIndex({kept}))))
                    GTEST_SKIP() << "this machine cannot make a " << entry.name;
            } else {
                // An index that opens but does not decode: the history is rebuilt from its files.
                ASSERT_TRUE(ClipboardSecureStorage::write("not an index", path(u"history.json"_s)));
                entryPath = path(uuidText(other.id) + u".txt"_s);
                if (!entry.make(*this, entryPath, sealed("other")))
                    GTEST_SKIP() << "this machine cannot make a " << entry.name;
            }
            struct stat before {};
            ASSERT_EQ(::lstat(QFile::encodeName(entryPath).constData(), &before), 0);

            const PipeRelease release(entryPath);
            const qint64 readBefore = testing::bytesReadSoFar();
            QElapsedTimer elapsed;
            elapsed.start();
            auto model = start();
            EXPECT_LT(elapsed.elapsed(), 30000) << "the load waited on the entry";
            // Not read either (a file larger than any history file would cost its size in memory).
            if (!entry.read) {
                EXPECT_LT(testing::bytesReadSoFar() - readBefore, 1024 * 1024);
            }

            QStringList shown;
            for (const ClipboardRecord& item : model->items())
                shown.append(item.preview);
            shown.sort();
            const bool oversize = std::string(entry.name) == "larger than any history file";
            QString entryNow = entryPath;
            if (index && oversize) {
                // No history file is so large: the index is damaged, kept aside under a new
                // name, and the history rebuilt from its payload files.
                EXPECT_TRUE(model->message().startsWith(u"The clipboard history index was damaged."_s))
                    << model->message().toStdString();
                const QStringList aside = QDir(folder_).entryList({u"history.json.damaged-*"_s});
                EXPECT_EQ(aside.size(), 1);
                if (!aside.isEmpty())
                    entryNow = path(aside[0]);
            }
            if (index && !oversize) {
                EXPECT_EQ(model->storageIsReady(), entry.read);
                EXPECT_EQ(model->storageError().has_value(), !entry.read);
                EXPECT_EQ(shown, entry.read ? QStringList{u"kept"_s} : QStringList{});
            } else {
                EXPECT_TRUE(model->storageIsReady()) << model->storageError().value_or(QString()).toStdString();
                EXPECT_EQ(shown, entry.read && !index ? (QStringList{u"kept"_s, u"other"_s}) : QStringList{u"kept"_s});
            }
            // Whatever was refused is left as it was.
            if (!entry.read) {
                struct stat after {};
                EXPECT_EQ(::lstat(QFile::encodeName(entryNow).constData(), &after), 0) << "it was moved or removed";
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
            }
        }
    }
}

} // namespace
} // namespace kelmar
