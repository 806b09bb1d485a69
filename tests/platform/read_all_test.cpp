#include "platform/read_all.h"
#include "platform/write_all.h"

#include <gtest/gtest.h>

#include <cerrno>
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
    const auto empty = readPipe(QByteArray(), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(ReadAll, AReadErrorIsItsErrno)
{
    const auto read = readAll(-1);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), EBADF);
}

} // namespace
} // namespace kelmar
