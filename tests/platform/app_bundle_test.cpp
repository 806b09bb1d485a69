/*
 * Checks that AppBundle::readInfo and AppBundle::open accept Contents/Info.json only when it is a
 * regular file of at most the limit holding a JSON object, and that reading never goes far past
 * that limit. Each case builds a fresh bundle in its own temporary folder and places one kind of
 * Info.json. It then samples a read counter before and after readInfo.
 */
#include "platform/app_bundle.h"

#include "support/bytes_read.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

using testing::bytesReadSoFar;

// The Info.json size limit of 1 << 20 = 1048576 bytes; the cases sit exactly at it, one byte over
// it, and far beyond it.
constexpr qint64 infoLimit = 1 << 20;

// Pads a valid one-key object with trailing spaces to exactly `length` bytes, so size alone
// decides the case; infoLimit + 1 gives 1048577 bytes that would still parse.
QByteArray objectOfLength(qint64 length)
{
    QByteArray json = R"({"CFBundleIdentifier":"com.kelmar.clipboard"})";
    json.append(QByteArray(length - json.size(), ' '));
    return json;
}

TEST(AppBundleInfo, OnlyARegularFileWithinTheLimitIsReadAndNoMoreThanTheLimit)
{
    struct Case {
        const char* name;
        std::function<void(const QString& info)> make;
        bool readable;
    };
    const auto writeBytes = [](QByteArray bytes) {
        return [bytes](const QString& info) {
            QFile file(info);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
        };
    };
    const Case cases[] = {
        {"a small object", writeBytes(R"({"CFBundleIdentifier":"com.kelmar.clipboard"})"), true},
        {"an object of exactly the limit", writeBytes(objectOfLength(infoLimit)), true},
        {"one byte beyond the limit", writeBytes(objectOfLength(infoLimit + 1)), false},
        {"a file of 256 MiB (holes)",
         [](const QString& info) {
             QFile file(info);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("{}");
             // Grows the two-byte file to 256 MiB without writing the rest, so a reader that
             // ignores the limit would have far more to consume.
             ASSERT_TRUE(file.resize(qint64(256) << 20));
         },
         false},
        {"a named pipe (a read would wait for a writer)",
         [](const QString& info) { ASSERT_EQ(::mkfifo(QFile::encodeName(info).constData(), 0600), 0); }, false},
        {"a link to an endless device",
         [](const QString& info) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), info)); }, false},
        {"a folder", [](const QString& info) { ASSERT_TRUE(QDir().mkpath(info)); }, false},
        {"an array", writeBytes("[1,2]"), false},
        {"no JSON", writeBytes("CFBundleIdentifier=com.kelmar.clipboard"), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        QTemporaryDir folder;
        const QString bundle = folder.path() + QStringLiteral("/Some.app");
        ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents")));
        each.make(bundle + QStringLiteral("/Contents/Info.json"));

        const qint64 before = bytesReadSoFar();
        const auto info = AppBundle::readInfo(bundle);
        const qint64 read = bytesReadSoFar() - before;
        EXPECT_EQ(info.has_value(), each.readable);
        EXPECT_EQ(AppBundle::open(bundle).has_value(), each.readable);
        // Even the 256 MiB file and /dev/zero must be left within a small margin past the limit
        // rather than read to the end.
        EXPECT_LE(read, infoLimit + 4096) << "bytes read";
        if (info) {
            EXPECT_EQ(AppBundle::infoText(*info, AppBundle::identifierKey), QStringLiteral("com.kelmar.clipboard"));
        }
    }
}

} // namespace
} // namespace kelmar
