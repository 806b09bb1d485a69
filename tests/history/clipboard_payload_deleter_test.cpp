// The payload deleter's worker: everything handed over goes, in batches, and waiting
// for it is the way to know the folder is settled.
#include "history/clipboard_payload_deleter.h"

#include "support/temporary_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

QStringList makeFiles(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + u"/%1.txt"_s.arg(i);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        paths.append(path);
    }
    return paths;
}

int remaining(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

TEST(ClipboardPayloadDeleter, DeletesEveryFileHandedOverAcrossManyBatches)
{
    const QString folder = testing::TemporaryHome::path() + u"/deleter-many"_s;
    const int count = 3 * ClipboardPayloadDeleter::batchSize + 17;
    QStringList paths = makeFiles(folder, count);
    paths.append(folder + u"/never-there.txt"_s); // a missing file is no obstacle
    const QString kept = makeFiles(folder + u"/kept"_s, 1).front();

    ClipboardPayloadDeleter deleter;
    deleter.deleteFiles(paths.mid(0, 100));
    deleter.deleteFiles(paths.mid(100));
    deleter.waitUntilIdle();
    EXPECT_EQ(remaining(folder), 0);
    EXPECT_TRUE(QFile::exists(kept));

    // Idle again, a new hand-over is taken up by the same worker.
    const QStringList later = makeFiles(folder, 5);
    deleter.deleteFiles(later);
    deleter.waitUntilIdle();
    EXPECT_EQ(remaining(folder), 0);
    deleter.waitUntilIdle(); // nothing queued: returns at once
}

TEST(ClipboardPayloadDeleter, FinishesItsQueueBeforeItEnds)
{
    const QString folder = testing::TemporaryHome::path() + u"/deleter-end"_s;
    const QStringList paths = makeFiles(folder, 2 * ClipboardPayloadDeleter::batchSize);
    {
        ClipboardPayloadDeleter deleter;
        deleter.deleteFiles(paths);
    }
    EXPECT_EQ(remaining(folder), 0);
    ClipboardPayloadDeleter unused; // never started: ends without a worker
}

} // namespace
} // namespace kelmar
