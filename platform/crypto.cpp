/*
 * Provides AES-256-GCM sealing and opening, random bytes, SHA-256 and HKDF-SHA-256, all over
 * OpenSSL. A sealed box is laid out as an optional prefix, the nonce, the ciphertext and the tag;
 * every opener reads the nonce right after the prefix and the tag from the end. The one-shot
 * functions build a fresh cipher context per call. AesGcmOpener keys one context once and only
 * sets a new nonce per box, while AesGcmPieceOpener decrypts one box fed in pieces and proves its
 * tag at finish. Large inputs go to OpenSSL in pieces of at most 2^30 bytes because its lengths
 * are int.
 */
#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace kelmar::crypto {
namespace {

// Deleter that lets CipherContext free a context on every early return.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Views Qt's char bytes as the unsigned char pointers OpenSSL takes.
const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// OpenSSL takes lengths as int: process large inputs in pieces below that bound.
constexpr qsizetype chunkLength = 1 << 30;

// Feeds associated data (small, never chunked) into a started GCM operation.
bool addAssociatedData(EVP_CIPHER_CTX* context, QByteArrayView data, bool encrypting)
{
    // Feeding nothing is skipped; GCM treats absent associated data the same as empty.
    if (data.isEmpty())
        return true;
    int written = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(data.data());
    const int length = static_cast<int>(data.size());
    // A null output buffer marks the input as associated data: it is authenticated but neither
    // encrypted nor written.
    return encrypting ? EVP_EncryptUpdate(context, nullptr, &written, input, length) == 1
                      : EVP_DecryptUpdate(context, nullptr, &written, input, length) == 1;
}

// Declared ahead so the public functions below can call them; they are defined further down.
std::optional<QByteArray> sealWith(const QByteArray& key, const QByteArray& plaintext, const QByteArray& nonce,
                                   QByteArrayView associatedData, QByteArrayView prefix = {});
std::optional<QByteArray> openWith(const QByteArray& key, QByteArrayView combined, QByteArrayView associatedData);

} // namespace

// A failing random source aborts the program instead of returning unfilled bytes; a count of zero
// skips the call and yields an empty array.
QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytes(out), count) != 1)
        std::abort();
    return out;
}

std::optional<QByteArray> aesGcmSeal(const QByteArray& key, const QByteArray& plaintext)
{
    // Each call draws a fresh random nonce of aesGcmNonceLength bytes.
    return aesGcmSeal(key, plaintext, randomBytes(aesGcmNonceLength));
}

// The caller supplies the nonce; GCM requires that a nonce never be used twice with the same key.
std::optional<QByteArray> aesGcmSeal(const QByteArray& key, const QByteArray& plaintext, const QByteArray& nonce)
{
    return sealWith(key, plaintext, nonce, {});
}

std::optional<QByteArray> aesGcmSealAuthenticating(const QByteArray& key, const QByteArray& plaintext,
                                                   QByteArrayView associatedData)
{
    return sealWith(key, plaintext, randomBytes(aesGcmNonceLength), associatedData);
}

// The prefix is copied in front of the nonce unencrypted and is not fed in as associated data, so
// the tag does not cover it; openers skip it by prefixLength.
std::optional<QByteArray> aesGcmSealAfter(QByteArrayView prefix, const QByteArray& key, const QByteArray& plaintext)
{
    return sealWith(key, plaintext, randomBytes(aesGcmNonceLength), {}, prefix);
}

std::optional<QByteArray> aesGcmOpen(const QByteArray& key, QByteArrayView combined)
{
    return openWith(key, combined, {});
}

std::optional<QByteArray> aesGcmOpenAuthenticating(const QByteArray& key, QByteArrayView combined,
                                                   QByteArrayView associatedData)
{
    return openWith(key, combined, associatedData);
}

namespace {

std::optional<QByteArray> sealWith(const QByteArray& key, const QByteArray& plaintext, const QByteArray& nonce,
                                   QByteArrayView associatedData, QByteArrayView prefix)
{
    // Wrong key or nonce sizes are refused before any OpenSSL call.
    if (key.size() != aesGcmKeyLength || nonce.size() != aesGcmNonceLength)
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    // The cipher is chosen first without key or nonce, so the nonce length can be set before the
    // key and nonce are supplied in the second init.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, aesGcmNonceLength, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || !addAssociatedData(context.get(), associatedData, true))
        return std::nullopt;

    // GCM adds no padding, so the size is known up front: a 4-byte prefix with 100 bytes of
    // plaintext gives 4 + aesGcmNonceLength + 100 + aesGcmTagLength bytes.
    QByteArray combined(prefix.size() + aesGcmNonceLength + plaintext.size() + aesGcmTagLength, Qt::Uninitialized);
    std::copy(prefix.begin(), prefix.end(), combined.begin());
    std::copy(nonce.begin(), nonce.end(), combined.begin() + prefix.size());
    unsigned char* out = bytes(combined) + prefix.size() + aesGcmNonceLength;
    // An empty plaintext skips the loop, but Final and the tag still run, so an empty message is
    // still authenticated.
    for (qsizetype offset = 0; offset < plaintext.size(); offset += chunkLength) {
        // Three gibibytes of plaintext, for example, go in as three calls of 2^30 bytes each,
        // every one within int.
        const int length = static_cast<int>(std::min(chunkLength, plaintext.size() - offset));
        int written = 0;
        if (EVP_EncryptUpdate(context.get(), out, &written, bytes(plaintext) + offset, length) != 1)
            return std::nullopt;
        out += written;
    }
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(context.get(), out, &finalLength) != 1)
        return std::nullopt;
    out += finalLength;
    // The tag is written straight into the last aesGcmTagLength bytes of the box.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, aesGcmTagLength, out) != 1)
        return std::nullopt;
    return combined;
}

// Decrypts a combined box with a context whose key and nonce are set, checking its tag.
std::optional<QByteArray> openIn(EVP_CIPHER_CTX* context, QByteArrayView combined, QByteArrayView associatedData)
{
    if (!addAssociatedData(context, associatedData, false))
        return std::nullopt;
    // Every caller has checked that combined holds at least a nonce and a tag, so cipherLength is
    // never negative.
    const qsizetype cipherLength = combined.size() - aesGcmNonceLength - aesGcmTagLength;
    const auto* cipher = reinterpret_cast<const unsigned char*>(combined.data()) + aesGcmNonceLength;
    // The tag is copied out because the SET_TAG control takes a writable pointer, while combined
    // is a read-only view.
    QByteArray tag = combined.last(aesGcmTagLength).toByteArray();
    QByteArray plaintext(cipherLength, Qt::Uninitialized);
    unsigned char* out = bytes(plaintext);
    for (qsizetype offset = 0; offset < cipherLength; offset += chunkLength) {
        const int length = static_cast<int>(std::min(chunkLength, cipherLength - offset));
        int written = 0;
        if (EVP_DecryptUpdate(context, out, &written, cipher + offset, length) != 1)
            return std::nullopt;
        out += written;
    }
    // The expected tag must be set before Final, which compares it with the one computed over the
    // data.
    if (EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, aesGcmTagLength, bytes(tag)) != 1)
        return std::nullopt;
    int finalLength = 0;
    // A failing Final means the tag did not match; the decrypted bytes are dropped with plaintext
    // and never returned.
    if (EVP_DecryptFinal_ex(context, out, &finalLength) != 1)
        return std::nullopt;
    return plaintext;
}

// Decrypts the combined box at `prefixLength` in `box` over itself and checks its tag; on
// success `box` is cut down to the plaintext, else wiped and emptied.
bool openInPlaceIn(EVP_CIPHER_CTX* context, QByteArray& box, qsizetype prefixLength)
{
    // Callers have checked the box holds prefix, nonce and tag, so cipherLength is at least zero.
    const qsizetype cipherLength = box.size() - prefixLength - aesGcmNonceLength - aesGcmTagLength;
    unsigned char* cipher = bytes(box) + prefixLength + aesGcmNonceLength;
    unsigned char tag[aesGcmTagLength];
    std::copy_n(cipher + cipherLength, aesGcmTagLength, tag);
    bool opened = true;
    // GCM decrypts in place when input and output are the same bytes.
    for (qsizetype offset = 0; opened && offset < cipherLength; offset += chunkLength) {
        const int length = static_cast<int>(std::min(chunkLength, cipherLength - offset));
        int written = 0;
        opened = EVP_DecryptUpdate(context, cipher + offset, &written, cipher + offset, length) == 1;
    }
    int finalLength = 0;
    opened = opened && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, aesGcmTagLength, tag) == 1
             && EVP_DecryptFinal_ex(context, cipher + cipherLength, &finalLength) == 1;
    if (!opened) {
        // The partly decrypted bytes are wiped together with the rest of the buffer before it is
        // emptied.
        OPENSSL_cleanse(box.data(), static_cast<size_t>(box.size()));
        box.clear();
        return false;
    }
    // Both cuts keep the buffer: the front one only moves its start.
    box.chop(aesGcmTagLength);
    // With a 4-byte prefix, the first 4 + aesGcmNonceLength bytes go, leaving only the plaintext.
    box.remove(0, prefixLength + aesGcmNonceLength);
    return true;
}

// A context for opening with the key set and the nonce still to come; null on failure.
CipherContext openingContext(const QByteArray& key)
{
    // The nonce is left out here so one keyed context can serve many boxes; startOpening supplies
    // each box's nonce.
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, aesGcmNonceLength, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nullptr) != 1)
        return nullptr;
    return context;
}

bool startOpening(EVP_CIPHER_CTX* context, QByteArrayView combined)
{
    const auto* nonce = reinterpret_cast<const unsigned char*>(combined.data());
    // Passing only a nonce restarts the GCM state for a new box while keeping the key; the nonce
    // is the first aesGcmNonceLength bytes of the view.
    return EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, nonce) == 1;
}

std::optional<QByteArray> openWith(const QByteArray& key, QByteArrayView combined, QByteArrayView associatedData)
{
    // A box shorter than a nonce plus a tag cannot be valid and is refused before anything is read
    // from it.
    if (key.size() != aesGcmKeyLength || combined.size() < aesGcmNonceLength + aesGcmTagLength)
        return std::nullopt;
    const CipherContext context = openingContext(key);
    if (!context || !startOpening(context.get(), combined))
        return std::nullopt;
    return openIn(context.get(), combined, associatedData);
}

} // namespace

// Only a key of aesGcmKeyLength gets a context; open and openInPlace refuse to work without one.
AesGcmOpener::AesGcmOpener(const QByteArray& key)
{
    if (key.size() == aesGcmKeyLength)
        context_ = openingContext(key).release();
}

AesGcmOpener::~AesGcmOpener()
{
    EVP_CIPHER_CTX_free(context_); // also wipes the key schedule
}

// Each call restarts the same keyed context with the box's own nonce, so one opener opens many
// boxes without setting the key again.
std::optional<QByteArray> AesGcmOpener::open(QByteArrayView combined)
{
    if (!context_ || combined.size() < aesGcmNonceLength + aesGcmTagLength || !startOpening(context_, combined))
        return std::nullopt;
    return openIn(context_, combined, {});
}

bool AesGcmOpener::openInPlace(QByteArray& box, qsizetype prefixLength)
{
    // Every refusal, whether a negative prefix, a box too short or a failed restart, also empties
    // the box, as a failed tag check does.
    if (!context_ || prefixLength < 0 || box.size() - prefixLength < aesGcmNonceLength + aesGcmTagLength
        || !startOpening(context_, QByteArrayView(box).sliced(prefixLength))) {
        box.clear();
        return false;
    }
    return openInPlaceIn(context_, box, prefixLength);
}

// Checks both sizes, keys the context and sets the nonce in one go; any failure leaves no context,
// so every later call fails.
AesGcmPieceOpener::AesGcmPieceOpener(const QByteArray& key, QByteArrayView nonce)
{
    if (key.size() != aesGcmKeyLength || nonce.size() != aesGcmNonceLength)
        return;
    CipherContext context = openingContext(key);
    if (context && startOpening(context.get(), nonce))
        context_ = context.release();
}

AesGcmPieceOpener::~AesGcmPieceOpener()
{
    EVP_CIPHER_CTX_free(context_);
}

// Plaintext produced here is unproven until finish succeeds. A failing update frees the context,
// so that call and every later one, finish included, return false.
bool AesGcmPieceOpener::decryptInPlace(char* bytes, qsizetype length)
{
    auto* data = reinterpret_cast<unsigned char*>(bytes);
    for (qsizetype offset = 0; context_ && offset < length; offset += chunkLength) {
        const int part = static_cast<int>(std::min(chunkLength, length - offset));
        int written = 0;
        if (EVP_DecryptUpdate(context_, data + offset, &written, data + offset, part) != 1) {
            EVP_CIPHER_CTX_free(context_);
            context_ = nullptr;
        }
    }
    return context_ != nullptr;
}

bool AesGcmPieceOpener::finish(QByteArrayView tag)
{
    if (!context_ || tag.size() != aesGcmTagLength)
        return false;
    unsigned char expected[aesGcmTagLength];
    std::copy_n(reinterpret_cast<const unsigned char*>(tag.data()), aesGcmTagLength, expected);
    // GCM's Final writes no plaintext; this buffer only gives it somewhere to point.
    unsigned char none[aesGcmTagLength];
    int finalLength = 0;
    const bool proven = EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_SET_TAG, aesGcmTagLength, expected) == 1
                        && EVP_DecryptFinal_ex(context_, none, &finalLength) == 1;
    // The context is freed whatever the outcome, so one piece opener proves exactly one box.
    EVP_CIPHER_CTX_free(context_);
    context_ = nullptr;
    return proven;
}

// A wrong key empties the box, like every other failure of in-place opening.
bool aesGcmOpenInPlace(const QByteArray& key, QByteArray& box, qsizetype prefixLength)
{
    if (key.size() != aesGcmKeyLength) {
        box.clear();
        return false;
    }
    AesGcmOpener opener(key);
    return opener.openInPlace(box, prefixLength);
}

QByteArray sha256(const QByteArray& data)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    unsigned int length = 0;
    // One-shot hash of the whole array; the digest fills all SHA256_DIGEST_LENGTH bytes of the
    // result.
    EVP_Digest(data.constData(), static_cast<size_t>(data.size()), bytes(digest), &length, EVP_sha256(), nullptr);
    return digest;
}

QByteArray hkdfSha256(const QByteArray& inputKey, const QByteArray& salt, const QByteArray& info, int outputLength)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), EVP_PKEY_CTX_free);
    // outputLength bytes are requested; if any step below fails, an empty array is returned, never
    // partial output.
    QByteArray out(outputLength, Qt::Uninitialized);
    size_t length = static_cast<size_t>(outputLength);
    // An empty salt means a zero-filled salt of hash length (RFC 5869 2.2).
    const QByteArray effectiveSalt = salt.isEmpty() ? QByteArray(SHA256_DIGEST_LENGTH, '\0') : salt;
    // The hash, salt, key and info are all set before derive, which is given the wanted length and
    // writes that many bytes.
    if (!context || EVP_PKEY_derive_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) <= 0
        || EVP_PKEY_CTX_set1_hkdf_salt(context.get(), bytes(effectiveSalt), effectiveSalt.size()) <= 0
        || EVP_PKEY_CTX_set1_hkdf_key(context.get(), bytes(inputKey), inputKey.size()) <= 0
        || EVP_PKEY_CTX_add1_hkdf_info(context.get(), bytes(info), info.size()) <= 0
        || EVP_PKEY_derive(context.get(), bytes(out), &length) <= 0)
        return {};
    return out;
}

} // namespace kelmar::crypto
