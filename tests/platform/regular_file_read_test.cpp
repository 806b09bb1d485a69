// Every reader of a file that someone else names or makes keeps one rule: the name is
// taken without opening what it names, only a regular file within the reader's limit is
// opened and read, and the file read is the file looked at. A table over the readers of
// this folder and what may stand in a file's place. (The file a copy names and the
// screenshot folder's files are the history's readers of the same rule, tested there.)
#include "platform/app_bundle.h"
#include "platform/code_signature.h"
#include "platform/regular_file_read.h"
#include "platform/signing_manifest.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// What may stand where a reader expects a file.
enum class Stands { regular, link, pipe, device, folder, beyondTheLimit };

const char* nameOf(Stands stands)
{
    switch (stands) {
    case Stands::regular: return "a regular file";
    case Stands::link: return "a link to a regular file";
    case Stands::pipe: return "a pipe without a writer";
    case Stands::device: return "a device (the zero device)";
    case Stands::folder: return "a folder";
    case Stands::beyondTheLimit: return "a sparse file beyond the reader's limit";
    }
    return "";
}

// Puts `stands` at `path`, with `content` for a regular file; false when this system does
// not let the test make it (a device needs root).
bool place(Stands stands, const QString& path, const QByteArray& content, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    switch (stands) {
    case Stands::regular: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    case Stands::link: {
        // Outside the folder read, where nothing else may lie.
        const QString target = testing::TemporaryHome::path() + u"/link-target"_s;
        QFile file(target);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && QFile::link(target, path);
    }
    case Stands::pipe: return ::mkfifo(name.constData(), 0600) == 0;
    case Stands::device: return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    case Stands::folder: return ::mkdir(name.constData(), 0700) == 0;
    case Stands::beyondTheLimit: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(limit + 1);
    }
    }
    return false;
}

struct Reader {
    const char* what;
    // Where the file lies in a fresh folder, what it holds to be read, and the limit.
    QString relativePath;
    QByteArray content;
    qint64 limit;
    // Reads through the reader; whether it read the file.
    std::function<bool(const QString& folder)> read;
};

TEST(RegularFileRead, EveryReaderOfAFileSomeoneElseMakesOpensOnlyARegularFileWithinItsLimit)
{
    const QString manifest =
        QString::fromLatin1(SigningManifest::signatureFolder) + u"/"_s + QLatin1String(SigningManifest::manifestFileName);
    const std::vector<Reader> readers = {
        {"the rule itself", u"file"_s, "content", 1 << 20,
         [](const QString& folder) {
             const auto read = readRegularFile(AT_FDCWD, QFile::encodeName(folder + u"/file"_s), 1 << 20);
             return read && *read == "content";
         }},
        {"an application folder's information", QString::fromLatin1(AppBundle::infoRelativePath),
         R"({"CFBundleIdentifier": "com.kelmar.test"})", 1 << 20,
         [](const QString& folder) { return AppBundle::readInfo(folder).has_value(); }},
        // A signature's manifest: read unless refused for what stands there (the bytes
        // of a regular one are then judged, and these are no manifest).
        {"a signature's manifest", manifest, "not a manifest", qint64(64) << 20,
         [](const QString& folder) {
             const auto read = CodeSignature::read(folder);
             return read || !(read.error().detail.contains(u"is not a plain file"_s) ||
                              read.error().detail.contains(u"is too large"_s));
         }},
    };
    for (const Reader& reader : readers) {
        for (const Stands stands : {Stands::regular, Stands::link, Stands::pipe, Stands::device, Stands::folder,
                                    Stands::beyondTheLimit}) {
            SCOPED_TRACE(std::string(reader.what) + ", " + nameOf(stands));
            testing::TemporaryHome::renew();
            const QString folder = testing::TemporaryHome::path() + u"/Reader.app"_s;
            const QString path = folder + u"/"_s + reader.relativePath;
            if (!place(stands, path, reader.content, reader.limit)) {
                ASSERT_EQ(stands, Stands::device) << "could not make it";
                continue; // only root makes devices
            }
            // A reader that opens the pipe waits for a writer: it is given one to end the
            // wait once the test has seen it hang.
            auto reading = std::async(std::launch::async, reader.read, folder);
            if (reading.wait_for(10s) != std::future_status::ready) {
                ADD_FAILURE() << "the reader waited on what stands there";
                const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                reading.wait();
                if (writer >= 0)
                    ::close(writer);
                continue;
            }
            EXPECT_EQ(reading.get(), stands == Stands::regular);
        }
    }
}

TEST(RegularFileRead, TellsWhyAFileWasNotReadAndReadsOnlyTheSizeItWasOpenedAt)
{
    testing::TemporaryHome::renew();
    const QString folder = testing::TemporaryHome::path();
    const struct {
        Stands stands;
        int error;
    } cases[] = {
        {Stands::link, ELOOP},      {Stands::pipe, EINVAL},  {Stands::folder, EISDIR},
        {Stands::beyondTheLimit, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.stands));
        const QString path = folder + u"/"_s + QString::fromLatin1(nameOf(c.stands));
        ASSERT_TRUE(place(c.stands, path, "x", 16));
        const auto read = readRegularFile(AT_FDCWD, QFile::encodeName(path), 16);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
    }
    EXPECT_EQ(readRegularFile(AT_FDCWD, QFile::encodeName(folder + u"/missing"_s), 16).error(), ENOENT);

    // Relative to an open folder, as the screenshot watcher reads its folder's files.
    const QString path = folder + u"/grows"_s;
    ASSERT_TRUE(place(Stands::regular, path, "first part", 16));
    const int open = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    auto file = openRegularFile(open, "grows", 16);
    ::close(open);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 10);
    // Grown past the limit after it was opened: its first part is read, nothing more.
    QFile growing(path);
    ASSERT_TRUE(growing.open(QIODevice::Append));
    growing.write(QByteArray(100, 'y'));
    growing.close();
    const auto read = readRegularFile(*file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "first part");
}

} // namespace
} // namespace kelmar
