// A file named on the clipboard, read for its picture (readCopiedFile, then the capture's
// conversion): anyone may have made it, and what the path names is theirs to choose. The
// first input byte picks what stands at the path (a regular file, a link to it, a pipe with
// no writer, a folder) and the size limit; the rest is the file's bytes.
// Properties: only a regular file is read, whole when within the limit, refused beyond it;
// a link, a pipe and a folder are refused (and the pipe does not stall the read); the
// picture found through the file is the one its bytes make.

#include "fuzz_support.h"

#include "history/clipboard_copied_file.h"
#include "history/clipboard_image_sources.h"
#include "history/clipboard_png_conversion.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <array>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Converting a picture that states a large size takes long and finds nothing more.
bool isQuickToConvert(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize stated = QImageReader(&buffer).size();
    return !stated.isValid() || qint64(stated.width()) * stated.height() <= 2048 * 2048;
}

} // namespace

KELMAR_FUZZ_HARNESS(copied_file)
{
    using namespace kelmar;
    if (size < 1)
        return 0;
    enum class Stands { file, link, pipe, folder };
    const auto stands = static_cast<Stands>(data[0] % 4);
    static constexpr std::array<qint64, 4> limits{0, 16, 4096, qint64(256) * 1024 * 1024};
    const qint64 limit = limits[(data[0] >> 2) % limits.size()];
    const QByteArray bytes = fuzz::inputBytes(data + 1, size - 1);

    const QString folder = fuzz::freshFolder(QStringLiteral("copied"));
    const QString target = folder + QStringLiteral("/picture.png");
    const QString named = folder + QStringLiteral("/named.png");
    fuzz::writeFile(target, bytes);
    switch (stands) {
    case Stands::file: FUZZ_CHECK(QFile::rename(target, named)); break;
    case Stands::link: FUZZ_CHECK(QFile::link(target, named)); break;
    case Stands::pipe: FUZZ_CHECK(::mkfifo(QFile::encodeName(named).constData(), 0600) == 0); break;
    case Stands::folder: FUZZ_CHECK(::mkdir(QFile::encodeName(named).constData(), 0700) == 0); break;
    }

    const auto read = readCopiedFile(named, limit);
    switch (stands) {
    case Stands::file:
        if (bytes.size() > limit) {
            FUZZ_CHECK(!read && read.error() == EFBIG);
        } else {
            FUZZ_CHECK(read && *read == bytes);
        }
        break;
    case Stands::link: FUZZ_CHECK(!read && read.error() == ELOOP); break;
    case Stands::pipe: FUZZ_CHECK(!read && read.error() == EINVAL); break;
    case Stands::folder: FUZZ_CHECK(!read && read.error() == EISDIR); break;
    }

    if (stands == Stands::file && isQuickToConvert(bytes)) {
        ClipboardImageSources sources;
        sources.files = {named};
        const ClipboardImageFound found = findClipboardImage(sources);
        const auto png = clipboardPngOfImageData(bytes);
        FUZZ_CHECK(found.png == (png ? std::optional<QByteArray>(*png) : std::nullopt));
        // A picture refused is told as refused (a file that is no picture is just a file).
        FUZZ_CHECK(found.refusal ==
                   (png || png.error() == ClipboardPictureRefusal::notAPicture ? std::nullopt
                                                                               : std::optional(png.error())));
        FUZZ_CHECK(found.origin == (found.png ? ClipboardImageFound::Origin::file : ClipboardImageFound::Origin::none));
    }
    return 0;
}
