#pragma once

#include "platform/durable_file.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct stat;

namespace kelmar {

namespace crypto {
class AesGcmOpener;
}

// Why a history file could not be sealed or opened.
struct ClipboardSecureStorageError final {
    enum class Code {
        keychain,          // a keychain call failed; keychainStatus holds its status
        invalidCiphertext, // the sealed file cannot be opened, or the key file has the wrong length
        writeFailed,       // the atomic write failed, or the key file fails its ownership checks
        fileSystem,        // a file-system error passed through; fileError holds it
        damaged,           // a sealed file whose marker is damaged or cut short; it is left as it is
    };
    Code code = Code::invalidCiphertext;
    int32_t keychainStatus = 0;
    FileError fileError;

    static ClipboardSecureStorageError keychain(int32_t status) { return {Code::keychain, status, {}}; }
    static ClipboardSecureStorageError invalidCiphertext() { return {Code::invalidCiphertext, 0, {}}; }
    static ClipboardSecureStorageError writeFailed() { return {Code::writeFailed, 0, {}}; }
    static ClipboardSecureStorageError fileSystem(FileError error) { return {Code::fileSystem, 0, std::move(error)}; }
    static ClipboardSecureStorageError damaged() { return {Code::damaged, 0, {}}; }

    QString description() const;
    // Whether the file system had no room left (or the user's quota was used up).
    bool isDiskFull() const;
    // Whether the keyring is locked, not running, or its prompt was cancelled: the key may be
    // had later, so what could not be written waits for it.
    bool isKeyUnavailable() const;
    bool operator==(const ClipboardSecureStorageError& other) const
    {
        return code == other.code && keychainStatus == other.keychainStatus;
    }
};

// The history cipher: every history file is AES-256-GCM sealed under one per-user
// master key, behind the header "KELMAR-CLIPBOARD-AESGCM-1\n". Stateless; safe from any thread.
namespace ClipboardSecureStorage {

inline constexpr const char* keychainService = "com.kelmar.clipboard.history-encryption";
inline constexpr const char* keychainAccount = "master-key-v1";
inline constexpr int headerLength = 26;

// The 26 marker bytes every sealed file begins with.
const QByteArray& header();

// The largest history file there can be: a picture within the decoding limit
// (ImageDecodeLimit) is at most 512 MiB even stored without compression, and an index of
// the most items is far smaller. A larger file is none this program wrote.
inline constexpr qint64 maximumFileSize = qint64(1024) * 1024 * 1024;

// Reads a history file's bytes as they stand, by the one rule for every history file:
// only a regular file of at most maximumFileSize is opened (openRegularFile, the rule for
// every file someone else may name or make): a link, a
// pipe, a device or a folder in its place is never opened, and fails as a file-system
// error naming `path`; a larger file fails as damaged. The name is relative to the open
// folder `folder` (AT_FDCWD for a path); `checked`, when given, receives the file's stat.
Expected<QByteArray, ClipboardSecureStorageError> readFileBytes(int folder, const QByteArray& name, const QString& path,
                                                                struct stat* checked = nullptr);

// Seals the plaintext and atomically replaces the file; on failure the old file is untouched.
Expected<void, ClipboardSecureStorageError> write(const QByteArray& plaintext, const QString& path);

// Returns the plaintext of a sealed file. A file without the marker is a sealed file
// whose marker was damaged: it fails as `damaged` and is left as it is, byte for byte.
Expected<QByteArray, ClipboardSecureStorageError> read(const QString& path);

// The same while a history of the earlier unencrypted layout is moved to the sealed one
// (its index is a plain file), and only then: a plain file is returned as it stands and
// sealed in place first. A file that begins with the marker cut short (the whole file a
// part of it), or with half or more of its bytes in place but not all, is a sealed file
// damaged even there: it fails as `damaged` and is never sealed again as content.
Expected<QByteArray, ClipboardSecureStorageError> readEarlierLayout(const QString& path);

// A history file as read by peek().
struct PeekedFile final {
    QByteArray plaintext;
    bool isSealed = true; // false for a file without the marker
};

// Reads a history file and changes nothing on disk: a sealed file is opened, a file
// without the marker is returned as it stands with isSealed false (whether that is
// plain content of the earlier layout or damage is the caller's to say, by where it
// lies), and no permissions are touched. For checks that must leave every file as it was.
Expected<PeekedFile, ClipboardSecureStorageError> peek(const QString& path);
// The same for the content of a history file the caller has read itself.
Expected<PeekedFile, ClipboardSecureStorageError> peekContent(QByteArray content);

// How a reading in pieces went.
enum class PieceReading {
    opened,    // every piece was given and the file's tag proved them
    notSealed, // a file without the marker (or no history file at all): nothing was given
};

// Reads a sealed history file a piece at a time, never holding it whole: each piece of
// plaintext goes to `take` as soon as it is decrypted, and the file's tag is checked at
// its end. The pieces are not authenticated until this returns `opened`: a caller keeps
// what it makes of them to itself and uses it only then. For a file whose whole content
// is not needed at once (the start of a very long text, or its counts).
Expected<PieceReading, ClipboardSecureStorageError> readInPieces(const QString& path,
                                                                 const std::function<void(QByteArrayView)>& take);

// While one of these lives, the master key looked up on this thread is kept and reused
// by that thread's reads and writes, instead of asking the keychain once per file, and
// files are opened with the key set up once. A
// load of thousands of files then costs one keychain call. The key is wiped when the
// outermost scope ends; nested scopes share it.
class KeyScope final {
public:
    KeyScope();
    ~KeyScope();
    KeyScope(const KeyScope&) = delete;
    KeyScope& operator=(const KeyScope&) = delete;

private:
    std::optional<QByteArray> key_;
    std::unique_ptr<crypto::AesGcmOpener> opener_;
    bool owner_ = false;
};

// The master key held for a whole session by the one writer of the history's files:
// looked up (created when missing) on the first write, then kept in memory that is
// locked against swapping, instead of one keychain round trip per file. Wiped by
// wipe() (at quit) or when it ends; a later write looks it up again.
class SessionKey final {
public:
    SessionKey() = default;
    ~SessionKey();
    SessionKey(const SessionKey&) = delete;
    SessionKey& operator=(const SessionKey&) = delete;

    void wipe();
    // Whether the key is held, so a write needs no keychain call.
    bool isHeld() const { return !key_.isEmpty(); }
    // Looks the key up (creating it when missing) unless it is held: the one step of a
    // write that may wait in the keyring (an unlock prompt).
    Expected<void, ClipboardSecureStorageError> obtain();

private:
    friend Expected<void, ClipboardSecureStorageError> write(const QByteArray&, const QString&, SessionKey&);
    QByteArray key_;
    bool locked_ = false;
};

// write() with the key held by a session key; the file is the same.
Expected<void, ClipboardSecureStorageError> write(const QByteArray& plaintext, const QString& path, SessionKey& key);

// Where a legacy key file is read from (never created).
QString keyFilePath();

// Whether the master key can be had now, found out without any unlock prompt: success
// (also for the legacy key file, or when the item is still to be made), or the keychain
// status that stops it (interactionNotAllowed: the keyring is locked; notAvailable: no
// keyring runs).
int32_t keyReadiness();

} // namespace ClipboardSecureStorage
} // namespace kelmar
