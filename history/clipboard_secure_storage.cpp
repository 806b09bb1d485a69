#include "history/clipboard_secure_storage.h"

#include "platform/crypto.h"
#include "platform/keychain.h"
#include "platform/message_format.h"
#include "platform/paths.h"
#include "platform/regular_file_read.h"
#include "platform/unique_fd.h"

#include <QFile>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar::ClipboardSecureStorage {
namespace {

using Error = ClipboardSecureStorageError;

Unexpected<Error> failure(Error error)
{
    return unexpected(std::move(error));
}

// Why a history file was not read (openRegularFile's errno): a file beyond the largest this
// program writes is damaged; anything else (a link, a pipe, a device, a folder in its
// place, or a failure of the file system) is told as the file system's error.
Error refusedFile(int posixError, const QString& path)
{
    if (posixError == EFBIG)
        return Error::damaged();
    return Error::fileSystem(FileError{FileError::Step::open, posixError, path});
}

// Reads the legacy key file through one descriptor, so the checks and the read see the same file.
Expected<QByteArray, Error> readKeyFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A link in place of the key file is not a regular file.
        if (errno == ELOOP)
            return failure(Error::writeFailed());
        return failure(Error::fileSystem(FileError{FileError::Step::open, errno, path}));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failure(Error::fileSystem(FileError{FileError::Step::stat, errno, path}));
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 07777) != 0600)
        return failure(Error::writeFailed());

    QByteArray key;
    char buffer[64];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(Error::fileSystem(FileError{FileError::Step::read, errno, path}));
        }
        if (got == 0)
            break;
        key.append(buffer, got);
        if (key.size() > crypto::aesGcmKeyLength)
            break;
    }
    if (key.size() != crypto::aesGcmKeyLength)
        return failure(Error::invalidCiphertext());
    return key;
}

// The key held by an active KeyScope on this thread, if any, and the opener it set up
// for that key once the first file was opened.
thread_local std::optional<QByteArray>* scopedKey = nullptr;
thread_local std::unique_ptr<crypto::AesGcmOpener>* scopedOpener = nullptr;

Expected<QByteArray, Error> lookUpKey(bool create);

// The master key: the one held by this thread's KeyScope, else looked up (and then
// held by the scope, when there is one).
Expected<QByteArray, Error> key(bool create)
{
    if (scopedKey && *scopedKey)
        return **scopedKey;
    auto found = lookUpKey(create);
    if (found && scopedKey)
        *scopedKey = *found;
    return found;
}

// A lookup that found no key: itemNotFound when there is none, interactionNotAllowed
// when it is there but still locked (the user dismissed the unlock prompt).
int32_t missingOrLocked(Keychain& keychain, int32_t status)
{
    if (status != KeychainStatus::itemNotFound)
        return status;
    const int32_t readiness = keychain.passwordReadiness(keychainService, keychainAccount);
    return readiness == KeychainStatus::interactionNotAllowed ? readiness : KeychainStatus::itemNotFound;
}

// Finds the master key: the legacy key file when present, else the keychain item,
// which is created (only when allowed) if missing. Nothing is cached.
Expected<QByteArray, Error> lookUpKey(bool create)
{
    const QString path = keyFilePath();
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return readKeyFile(path);

    Keychain& keychain = *Keychain::shared();
    QByteArray data;
    const int32_t status = keychain.copyPassword(keychainService, keychainAccount, &data);
    if (status == KeychainStatus::success) {
        if (data.size() != crypto::aesGcmKeyLength)
            return failure(Error::keychain(KeychainStatus::decode));
        return data;
    }
    if (status != KeychainStatus::itemNotFound || !create)
        return failure(Error::keychain(missingOrLocked(keychain, status)));
    // No key also comes back when the user dismissed the unlock prompt: a key that is there
    // but locked must never be replaced by a new one.
    if (const int32_t readiness = missingOrLocked(keychain, status); readiness != KeychainStatus::itemNotFound)
        return failure(Error::keychain(readiness));

    const QByteArray fresh = crypto::randomBytes(crypto::aesGcmKeyLength);
    const int32_t added = keychain.addPassword(keychainService, keychainAccount, fresh);
    if (added == KeychainStatus::duplicateItem)
        return lookUpKey(false);
    if (added != KeychainStatus::success)
        return failure(Error::keychain(added));
    return fresh;
}

// Opens the sealed box behind the header where it lies: `content` ends up as just the
// plaintext, so a large file is never held twice (sealed and opened) at once.
Expected<void, Error> openInPlace(QByteArray& content)
{
    auto masterKey = key(false);
    if (!masterKey) {
        if (masterKey.error().code == Error::Code::fileSystem)
            return failure(Error::invalidCiphertext());
        return unexpected(masterKey.error());
    }
    bool opened = false;
    if (scopedOpener) {
        if (!*scopedOpener)
            *scopedOpener = std::make_unique<crypto::AesGcmOpener>(*masterKey);
        opened = (*scopedOpener)->openInPlace(content, headerLength);
    } else {
        opened = crypto::aesGcmOpenInPlace(*masterKey, content, headerLength);
    }
    if (!opened)
        return failure(Error::invalidCiphertext());
    return {};
}

Expected<void, Error> atomicWrite(const QByteArray& bytes, const QString& path)
{
    auto written = writeFileAtomically(path, bytes, QStringLiteral(".clipboard-"));
    if (written)
        return {};
    // Only a folder that cannot be made, or a full disk, passes its own error through.
    const int reason = written.error().posixError;
    if (written.error().step == FileError::Step::createFolder || reason == ENOSPC || reason == EDQUOT)
        return failure(Error::fileSystem(written.error()));
    return failure(Error::writeFailed());
}

} // namespace

KeyScope::KeyScope()
{
    if (!scopedKey) {
        scopedKey = &key_;
        scopedOpener = &opener_;
        owner_ = true;
    }
}

KeyScope::~KeyScope()
{
    if (!owner_)
        return;
    if (key_)
        OPENSSL_cleanse(key_->data(), static_cast<size_t>(key_->size()));
    opener_.reset();
    scopedKey = nullptr;
    scopedOpener = nullptr;
}

const QByteArray& header()
{
    static const QByteArray marker = QByteArrayLiteral("KELMAR-CLIPBOARD-AESGCM-1\n");
    return marker;
}

QString keyFilePath()
{
    return applicationSupportDirectory() + QStringLiteral("/Kelmar Clipboard Encryption/master-key-v1");
}

int32_t keyReadiness()
{
    struct stat info {};
    if (::lstat(QFile::encodeName(keyFilePath()).constData(), &info) == 0)
        return KeychainStatus::success;
    const int32_t status = Keychain::shared()->passwordReadiness(keychainService, keychainAccount);
    return status == KeychainStatus::itemNotFound ? KeychainStatus::success : status;
}

namespace {

Expected<void, Error> sealAndWrite(const QByteArray& masterKey, const QByteArray& plaintext, const QString& path)
{
    // Sealed straight behind the marker: the box is never copied.
    auto sealed = crypto::aesGcmSealAfter(header(), masterKey, plaintext);
    if (!sealed)
        return failure(Error::invalidCiphertext());
    return atomicWrite(*sealed, path);
}

} // namespace

Expected<void, Error> write(const QByteArray& plaintext, const QString& path)
{
    auto masterKey = key(true);
    if (!masterKey)
        return unexpected(masterKey.error());
    return sealAndWrite(*masterKey, plaintext, path);
}

Expected<void, Error> write(const QByteArray& plaintext, const QString& path, SessionKey& sessionKey)
{
    if (auto held = sessionKey.obtain(); !held)
        return held;
    return sealAndWrite(sessionKey.key_, plaintext, path);
}

Expected<void, Error> SessionKey::obtain()
{
    if (isHeld())
        return {};
    auto masterKey = key(true);
    if (!masterKey)
        return unexpected(masterKey.error());
    // A copy of its own, so that the wipe reaches every byte of it.
    key_ = QByteArray(masterKey->constData(), masterKey->size());
    locked_ = ::mlock(key_.constData(), static_cast<size_t>(key_.size())) == 0;
    return {};
}

SessionKey::~SessionKey()
{
    wipe();
}

void SessionKey::wipe()
{
    if (key_.isEmpty())
        return;
    OPENSSL_cleanse(key_.data(), static_cast<size_t>(key_.size()));
    if (locked_)
        (void)::munlock(key_.constData(), static_cast<size_t>(key_.size()));
    locked_ = false;
    key_.clear();
}

Expected<QByteArray, Error> readFileBytes(int folder, const QByteArray& name, const QString& path, struct stat* checked)
{
    auto file = openRegularFile(folder, name, maximumFileSize);
    if (!file)
        return failure(refusedFile(file.error(), path));
    if (checked && ::fstat(file->fd.get(), checked) != 0)
        return failure(Error::fileSystem(FileError{FileError::Step::stat, errno, path}));
    auto content = readRegularFile(*file);
    if (!content)
        return failure(Error::fileSystem(FileError{FileError::Step::read, content.error(), path}));
    return std::move(*content);
}

Expected<PeekedFile, Error> peek(const QString& path)
{
    auto content = readFileBytes(AT_FDCWD, QFile::encodeName(path), path);
    if (!content)
        return unexpected(content.error());
    return peekContent(std::move(*content));
}

namespace {

// Whether a file that does not begin with the marker is a sealed file whose marker was
// damaged rather than plain content of the earlier layout: the whole file is the start
// of the marker (cut short), or half or more of the marker's bytes stand in place. Plain
// content that begins so much like the marker does not occur; taking a damaged sealed
// file for plain content would seal its ciphertext again as the item's content.
bool isDamagedMarker(QByteArrayView start, qint64 fileSize)
{
    const QByteArrayView marker(header());
    if (fileSize == 0)
        return false;
    if (fileSize < headerLength)
        return marker.startsWith(start);
    qsizetype inPlace = 0;
    for (qsizetype at = 0; at < headerLength && at < start.size(); ++at)
        inPlace += start[at] == marker[at] ? 1 : 0;
    return 2 * inPlace >= headerLength;
}

} // namespace

Expected<PeekedFile, Error> peekContent(QByteArray content)
{
    if (!content.startsWith(header())) {
        if (isDamagedMarker(QByteArrayView(content).first(std::min<qsizetype>(content.size(), headerLength)),
                            content.size()))
            return failure(Error::damaged());
        return PeekedFile{std::move(content), false};
    }
    if (auto opened = openInPlace(content); !opened)
        return unexpected(opened.error());
    return PeekedFile{std::move(content), true};
}

namespace {

// The ciphertext is read and decrypted in pieces of this size, in one buffer.
constexpr qsizetype sealedPieceLength = qsizetype(256) * 1024;

// Reads exactly `length` bytes at `offset`; false (errno 0) when the file ends first.
bool readSealedRange(int fd, char* into, qsizetype length, off_t offset)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, into, static_cast<size_t>(length), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = 0;
            return false;
        }
        into += got;
        length -= got;
        offset += got;
    }
    return true;
}

} // namespace

Expected<PieceReading, Error> readInPieces(const QString& path, const std::function<void(QByteArrayView)>& take)
{
    auto opened = openRegularFile(AT_FDCWD, QFile::encodeName(path), maximumFileSize);
    if (!opened)
        return failure(refusedFile(opened.error(), path));
    const UniqueFd file = std::move(opened->fd);
    const qint64 size = opened->size;
    QByteArray front(headerLength + crypto::aesGcmNonceLength, Qt::Uninitialized);
    const auto startLength = static_cast<qsizetype>(std::min<qint64>(size, headerLength));
    if (!readSealedRange(file.get(), front.data(), startLength, 0)) {
        if (errno != 0)
            return failure(Error::fileSystem(FileError{FileError::Step::read, errno, path}));
        return PieceReading::notSealed;
    }
    if (size < headerLength || !front.startsWith(header())) {
        if (isDamagedMarker(QByteArrayView(front).first(startLength), size))
            return failure(Error::damaged());
        return PieceReading::notSealed;
    }
    const qint64 cipherEnd = size - crypto::aesGcmTagLength;
    if (cipherEnd < front.size())
        return failure(Error::invalidCiphertext());
    QByteArray tag(crypto::aesGcmTagLength, Qt::Uninitialized);
    if (!readSealedRange(file.get(), front.data() + headerLength, crypto::aesGcmNonceLength, headerLength)
        || !readSealedRange(file.get(), tag.data(), tag.size(), cipherEnd))
        return failure(errno != 0 ? Error::fileSystem(FileError{FileError::Step::read, errno, path})
                                  : Error::invalidCiphertext());

    auto masterKey = key(false);
    if (!masterKey) {
        if (masterKey.error().code == Error::Code::fileSystem)
            return failure(Error::invalidCiphertext());
        return unexpected(masterKey.error());
    }
    crypto::AesGcmPieceOpener opener(*masterKey, QByteArrayView(front).sliced(headerLength));
    QByteArray piece(static_cast<qsizetype>(std::min<qint64>(sealedPieceLength, cipherEnd - front.size())),
                     Qt::Uninitialized);
    for (qint64 offset = front.size(); offset < cipherEnd;) {
        const auto length = static_cast<qsizetype>(std::min<qint64>(piece.size(), cipherEnd - offset));
        // A file cut short meanwhile fails its tag: what it held is never proved.
        if (!readSealedRange(file.get(), piece.data(), length, offset)) {
            if (errno != 0)
                return failure(Error::fileSystem(FileError{FileError::Step::read, errno, path}));
            return failure(Error::invalidCiphertext());
        }
        if (!opener.decryptInPlace(piece.data(), length))
            return failure(Error::invalidCiphertext());
        take(QByteArrayView(piece.constData(), length));
        offset += length;
    }
    if (!piece.isEmpty())
        OPENSSL_cleanse(piece.data(), static_cast<size_t>(piece.size()));
    if (!opener.finish(tag))
        return failure(Error::invalidCiphertext());
    return PieceReading::opened;
}

Expected<QByteArray, Error> read(const QString& path)
{
    auto file = peek(path);
    if (!file)
        return unexpected(file.error());
    // Outside a history of the earlier layout a file without the marker is a sealed file
    // whose marker was damaged: sealing it again would make its ciphertext the content.
    if (!file->isSealed)
        return failure(Error::damaged());
    (void)::chmod(QFile::encodeName(path).constData(), 0600);
    return std::move(file->plaintext);
}

Expected<QByteArray, Error> readEarlierLayout(const QString& path)
{
    auto file = peek(path);
    if (!file)
        return unexpected(file.error());
    if (!file->isSealed)
        if (auto sealed = write(file->plaintext, path); !sealed)
            return unexpected(sealed.error());
    (void)::chmod(QFile::encodeName(path).constData(), 0600);
    return std::move(file->plaintext);
}

} // namespace kelmar::ClipboardSecureStorage

namespace kelmar {

QString ClipboardSecureStorageError::description() const
{
    switch (code) {
    case Code::keychain:
        if (keychainStatus == KeychainStatus::itemNotFound)
            return KELMAR_MESSAGE("The history encryption key was not found in the keyring.");
        if (keychainStatus == KeychainStatus::notAvailable)
            return KELMAR_MESSAGE(
                "No keyring service is running, so the history cannot be opened. Start your desktop's keyring (such as GNOME Keyring or KWallet, or run “gnome-keyring-daemon --start --components=secrets”); the history opens by itself once it runs.");
        if (keychainStatus == KeychainStatus::userCanceled)
            return KELMAR_MESSAGE(
                "The keyring's prompt was cancelled, so the history cannot be opened or saved. Unlock the keyring (for example in the Passwords and Keys app); the history opens and is saved by itself once it is unlocked.");
        if (keychainStatus == KeychainStatus::interactionNotAllowed)
            return KELMAR_MESSAGE(
                "The keyring is locked, so the history cannot be opened. Unlock the keyring (for example by signing in again or in the Passwords and Keys app); the history opens by itself once it is unlocked.");
        return englishMessage("The keyring could not provide the history encryption key (status %lld).",
                              static_cast<qint64>(keychainStatus));
    case Code::invalidCiphertext:
        return KELMAR_MESSAGE("A history file could not be decrypted.");
    case Code::writeFailed:
        return KELMAR_MESSAGE("A history file could not be written securely.");
    case Code::fileSystem:
        return fileError.description();
    case Code::damaged:
        return KELMAR_MESSAGE("A history file is damaged and cannot be opened; it was left as it is.");
    }
    return {};
}

bool ClipboardSecureStorageError::isDiskFull() const
{
    return code == Code::fileSystem && (fileError.posixError == ENOSPC || fileError.posixError == EDQUOT);
}

bool ClipboardSecureStorageError::isKeyUnavailable() const
{
    return code == Code::keychain &&
           (keychainStatus == KeychainStatus::interactionNotAllowed || keychainStatus == KeychainStatus::notAvailable ||
            keychainStatus == KeychainStatus::userCanceled);
}

} // namespace kelmar
