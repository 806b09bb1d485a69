#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

struct evp_cipher_ctx_st;

namespace kelmar::crypto {

inline constexpr int aesGcmKeyLength = 32;
inline constexpr int aesGcmNonceLength = 12;
inline constexpr int aesGcmTagLength = 16;

// Cryptographically secure random bytes; aborts the process if the generator fails,
// since nothing sound can continue without it.
QByteArray randomBytes(int count);

// AES-256-GCM in the combined form: 12-byte nonce, ciphertext, 16-byte tag; no associated data.
// A fresh random nonce is drawn for every call. Nothing when the key is not 32 bytes.
std::optional<QByteArray> aesGcmSeal(const QByteArray& key, const QByteArray& plaintext);
// Same with a caller-chosen nonce (tests and formats that carry their own nonce).
std::optional<QByteArray> aesGcmSeal(const QByteArray& key, const QByteArray& plaintext, const QByteArray& nonce);
// Opens a combined box; nothing when it is malformed, the key is wrong or anything was changed.
std::optional<QByteArray> aesGcmOpen(const QByteArray& key, QByteArrayView combined);
// The prefix followed by the combined box of aesGcmSeal (fresh nonce), built in one buffer.
std::optional<QByteArray> aesGcmSealAfter(QByteArrayView prefix, const QByteArray& key, const QByteArray& plaintext);
// Opens the combined box that starts `prefixLength` bytes into `box` where it lies: the
// plaintext is decrypted over the ciphertext, so a large box never needs a second buffer of
// its size. True when the tag holds; `box` is then just the plaintext. Otherwise `box` is
// wiped and emptied, so no unauthenticated byte is ever left to use.
bool aesGcmOpenInPlace(const QByteArray& key, QByteArray& box, qsizetype prefixLength = 0);

// Opens boxes sealed under one key as aesGcmOpen does, setting the key up once rather than
// for every box: for reading thousands of files. One thread at a time; the key schedule is
// wiped when it goes.
class AesGcmOpener final {
public:
    explicit AesGcmOpener(const QByteArray& key);
    ~AesGcmOpener();
    AesGcmOpener(const AesGcmOpener&) = delete;
    AesGcmOpener& operator=(const AesGcmOpener&) = delete;

    std::optional<QByteArray> open(QByteArrayView combined);
    // As aesGcmOpenInPlace.
    bool openInPlace(QByteArray& box, qsizetype prefixLength = 0);

private:
    evp_cipher_ctx_st* context_ = nullptr; // null when the key was not 32 bytes
};

// Opens one box a piece at a time, for a box too large to hold whole: set up with its
// nonce, given its ciphertext in pieces of any length, then its tag. What the pieces
// decrypt to is not authenticated until finish() returns true: a caller keeps what it
// makes of them to itself until then, and drops it otherwise.
class AesGcmPieceOpener final {
public:
    AesGcmPieceOpener(const QByteArray& key, QByteArrayView nonce);
    ~AesGcmPieceOpener();
    AesGcmPieceOpener(const AesGcmPieceOpener&) = delete;
    AesGcmPieceOpener& operator=(const AesGcmPieceOpener&) = delete;

    // Decrypts the next `length` bytes of ciphertext where they lie.
    bool decryptInPlace(char* bytes, qsizetype length);
    // Whether the tag proves every piece given.
    bool finish(QByteArrayView tag);

private:
    evp_cipher_ctx_st* context_ = nullptr; // null when the key or the nonce was unfit, or after a failure
};

// The same with associated data: bytes that are authenticated but not encrypted, and
// that opening must be given again unchanged.
std::optional<QByteArray> aesGcmSealAuthenticating(const QByteArray& key, const QByteArray& plaintext,
                                                   QByteArrayView associatedData);
std::optional<QByteArray> aesGcmOpenAuthenticating(const QByteArray& key, QByteArrayView combined,
                                                   QByteArrayView associatedData);

QByteArray sha256(const QByteArray& data);

// HKDF with SHA-256 (RFC 5869).
QByteArray hkdfSha256(const QByteArray& inputKey, const QByteArray& salt, const QByteArray& info, int outputLength);

} // namespace kelmar::crypto
