/*
 * Checks readAll, which reads a descriptor to its end and gives either the bytes or an errno. The
 * inputs are pipes filled by writeAll, regular files read from the current offset, a limit past
 * which EFBIG is returned, and a bad descriptor.
 */
#include "platform/read_all.h"

#include "platform/write_all.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kelmar {
namespace {

// What a pipe holding these bytes reads as, under a limit.
Expected<QByteArray, int> readPipe(const QByteArray& bytes, qint64 limit)
{
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    EXPECT_TRUE(writeAll(ends[1], bytes.constData(), static_cast<std::size_t>(bytes.size())));
    ::close(ends[1]);
    auto result = readAll(ends[0], limit);
    ::close(ends[0]);
    return result;
}

TEST(ReadAll, ReadsToTheEndAndRefusesMoreThanTheLimit)
{
    const QByteArray bytes(40000, 'k');
    struct Case {
        qint64 limit;
        bool whole;
    };
    // A limit equal to the 40000 bytes still reads whole, while 39999 and 0 fail with EFBIG.
    for (const Case& each : {Case{100000, true}, Case{40000, true}, Case{39999, false}, Case{0, false}}) {
        SCOPED_TRACE(each.limit);
        const auto read = readPipe(bytes, each.limit);
        if (each.whole) {
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, bytes);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), EFBIG);
        }
    }
    // An empty pipe fits even a limit of zero.
    const auto empty = readPipe(QByteArray(), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

// A regular file is read straight into a buffer of its size: it
// reads whole, from where the descriptor stands, and no more than the limit.
TEST(ReadAll, ReadsRegularFilesOfAnySizeWhole)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("file"));
    for (const qsizetype size : {qsizetype(1), qsizetype(65537), qsizetype(5) << 20}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype index = 0; index < size; ++index)
            bytes[index] = static_cast<char>(index * 7 + index / 4096);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), size);
        file.close();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto whole = readAll(fd);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(*whole == bytes);
        // After seeking to the middle, only the second half comes back.
        ASSERT_EQ(::lseek(fd, size / 2, SEEK_SET), size / 2);
        const auto rest = readAll(fd);
        ASSERT_TRUE(rest);
        EXPECT_TRUE(*rest == bytes.sliced(size / 2));
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        // Rewound to the start, the file is one byte over a limit of size - 1 and is refused.
        const auto limited = readAll(fd, size - 1);
        ASSERT_FALSE(limited);
        EXPECT_EQ(limited.error(), EFBIG);
        ::close(fd);
    }
}

TEST(ReadAll, AReadErrorIsItsErrno)
{
    const auto read = readAll(-1);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), EBADF);
}

} // namespace
} // namespace kelmar
