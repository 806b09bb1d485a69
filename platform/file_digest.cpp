/*
 * Computes SHA-256 digests of file content with OpenSSL's EVP interface. sha256OfFile opens the
 * path and passes the descriptor to sha256OfOpenFile, then turns that function's bare errno into a
 * FileError naming the failed step and the path; the UniqueFd closes the descriptor on every
 * return.
 */
#include "platform/file_digest.h"

#include "platform/file_pieces.h"
#include "platform/unique_fd.h"

#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {

QString lowerHexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

Expected<QByteArray, FileError> sha256OfFile(const QString& path, bool followLinks)
{
    const int flags = O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return unexpected(FileError{FileError::Step::open, errno, path});
    const UniqueFd file(fd);

    auto digest = sha256OfOpenFile(file.get());
    if (!digest)
        return unexpected(FileError{FileError::Step::read, digest.error(), path});
    return std::move(digest).value();
}

Expected<QByteArray, int> sha256OfOpenFile(int fd)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return unexpected(ENOMEM);

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return unexpected(errno);
    // Sized from fstat: a 3000-byte regular file is read through a 3000-byte buffer (one read of
    // 3000, then one of 0 ending the loop), an empty file through one byte, a pipe through a whole
    // 1 MiB piece.
    const FilePieceBuffer buffer(info);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.bytes.get(), buffer.length);
        if (got < 0) {
            // An interrupted read is retried, not reported.
            if (errno == EINTR)
                continue;
            return unexpected(errno);
        }
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.bytes.get(), static_cast<size_t>(got));
    }
    // Allocated at the largest size any EVP digest can have, then cut to the length written, 32
    // bytes for SHA-256.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length);
    digest.resize(static_cast<qsizetype>(length));
    return digest;
}

} // namespace kelmar
