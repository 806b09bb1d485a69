/*
 * Checks the AES-GCM helpers, SHA-256 and HKDF-SHA256. Sealed boxes carry a 12-byte nonce first
 * and grow by 28 bytes over the plaintext. Boxes must open through aesGcmOpen, through one reused
 * AesGcmOpener, and in place behind a prefix. Any flipped bit, short box or other key must be
 * refused, and in-place opening must then leave the buffer empty. Known-answer vectors pin the
 * exact outputs.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmar {
namespace {

TEST(Crypto, SealAndOpenRoundTripInCombinedForm)
{
    const QByteArray key = crypto::randomBytes(32);
    for (const QByteArray& plaintext : {QByteArray(), QByteArray("hello"), crypto::randomBytes(100000)}) {
        const auto sealed = crypto::aesGcmSeal(key, plaintext);
        ASSERT_TRUE(sealed);
        // 28 bytes of overhead: the 12-byte nonce plus a 16-byte tag, whatever the plaintext
        // length, including empty.
        EXPECT_EQ(sealed->size(), plaintext.size() + 28);
        EXPECT_EQ(crypto::aesGcmOpen(key, *sealed), plaintext);
    }
}

TEST(Crypto, OpenRejectsWrongKeysChangesAndShortBoxes)
{
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray sealed = *crypto::aesGcmSeal(key, "secret text");
    EXPECT_FALSE(crypto::aesGcmOpen(crypto::randomBytes(32), sealed));
    // Every single byte, whether in the nonce, the ciphertext or the tag, is flipped in turn, and
    // each change must be refused.
    for (int index = 0; index < sealed.size(); ++index) {
        QByteArray changed = sealed;
        changed[index] = static_cast<char>(changed[index] ^ 0x01);
        EXPECT_FALSE(crypto::aesGcmOpen(key, changed)) << "byte " << index;
    }
    // 27 bytes is one short of the smallest box, the 28 bytes of an empty plaintext.
    EXPECT_FALSE(crypto::aesGcmOpen(key, sealed.left(27)));
    // Sealing with a 16-byte key is refused rather than producing a box.
    EXPECT_FALSE(crypto::aesGcmSeal(QByteArray(16, 'k'), "x"));
}

// One opener for many boxes opens each as aesGcmOpen does, and a rejected box (changed,
// cut short, another key's) leaves it able to open the next.
TEST(Crypto, OpenerOpensManyBoxesUnderOneKey)
{
    const QByteArray key = crypto::randomBytes(32);
    crypto::AesGcmOpener opener(key);
    const QByteArray other = *crypto::aesGcmSeal(crypto::randomBytes(32), "another key");
    for (int round = 0; round < 3; ++round) {
        for (const QByteArray& plaintext : {QByteArray(), QByteArray("hello"), crypto::randomBytes(70000)}) {
            const QByteArray sealed = *crypto::aesGcmSeal(key, plaintext);
            EXPECT_EQ(opener.open(sealed), plaintext);
            QByteArray changed = sealed;
            // Flips the middle byte; for the empty plaintext that byte falls inside the tag.
            changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
            EXPECT_FALSE(opener.open(changed));
            EXPECT_FALSE(opener.open(sealed.left(27)));
            EXPECT_FALSE(opener.open(other));
            EXPECT_EQ(opener.open(sealed), plaintext);
        }
    }
    crypto::AesGcmOpener shortKey(QByteArray(16, 'k'));
    EXPECT_FALSE(shortKey.open(*crypto::aesGcmSeal(key, "x")));
}

// A box opened where it lies, behind a prefix, yields what aesGcmOpen does in the same
// buffer; any change, a short box or another key leaves nothing, not even the bytes it
// decrypted before the tag failed.
TEST(Crypto, OpenInPlaceUsesTheBoxItsBufferAndLeavesNothingWhenRejected)
{
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray prefix("HEADER\n");
    crypto::AesGcmOpener opener(key);
    for (const QByteArray& plaintext : {QByteArray(), QByteArray("hello"), crypto::randomBytes(300000)}) {
        const QByteArray sealed = *crypto::aesGcmSealAfter(prefix, key, plaintext);
        QByteArray box = sealed;
        // Gives box its own buffer, so any write goes into it without a copy and its start address
        // can be compared afterwards.
        box.detach();
        const char* start = box.constData();
        ASSERT_TRUE(crypto::aesGcmOpenInPlace(key, box, prefix.size()));
        EXPECT_EQ(box, plaintext);
        if (!plaintext.isEmpty()) {
            // The plaintext must begin right after the prefix and the nonce in the same buffer;
            // with the 7-byte prefix that is offset 19. An empty result is not checked, since it
            // may not point into the buffer.
            EXPECT_EQ(box.constData(), start + prefix.size() + crypto::aesGcmNonceLength) << "no second buffer";
        }
        // Here box shares its buffer with sealed, so the opener must work on a shared buffer too.
        box = sealed;
        ASSERT_TRUE(opener.openInPlace(box, prefix.size()));
        EXPECT_EQ(box, plaintext);
    }

    const QByteArray plaintext = crypto::randomBytes(5000);
    const QByteArray sealed = *crypto::aesGcmSealAfter(prefix, key, plaintext);
    // Flips the first nonce byte, the first byte after the 12-byte nonce, a middle byte and the
    // last tag byte.
    const std::vector<qsizetype> changedBytes{prefix.size(), prefix.size() + 12, sealed.size() / 2, sealed.size() - 1};
    for (const qsizetype index : changedBytes) {
        QByteArray box = sealed;
        box[index] = static_cast<char>(box[index] ^ 0x10);
        EXPECT_FALSE(crypto::aesGcmOpenInPlace(key, box, prefix.size())) << "byte " << index;
        EXPECT_TRUE(box.isEmpty()) << "byte " << index;
        box = sealed;
        box[index] = static_cast<char>(box[index] ^ 0x10);
        EXPECT_FALSE(opener.openInPlace(box, prefix.size())) << "byte " << index;
        EXPECT_TRUE(box.isEmpty()) << "byte " << index;
    }
    // A box one byte short of the minimum after the prefix, and an empty buffer, are both refused
    // and leave nothing behind.
    for (QByteArray box : {sealed.left(prefix.size() + 27), QByteArray()}) {
        EXPECT_FALSE(crypto::aesGcmOpenInPlace(key, box, prefix.size()));
        EXPECT_TRUE(box.isEmpty());
    }
    QByteArray box = sealed;
    EXPECT_FALSE(crypto::aesGcmOpenInPlace(crypto::randomBytes(32), box, prefix.size()));
    EXPECT_TRUE(box.isEmpty());
    box = sealed;
    // The opener has just seen four rejected boxes in the loop and must still open a good one.
    EXPECT_TRUE(opener.openInPlace(box, prefix.size())) << "a rejected box leaves the opener usable";
    EXPECT_EQ(box, plaintext);
}

TEST(Crypto, KnownAnswers)
{
    // NIST GCM test case 13: zero key, zero nonce, empty plaintext.
    const auto sealed = crypto::aesGcmSeal(QByteArray(32, '\0'), QByteArray(), QByteArray(12, '\0'));
    ASSERT_TRUE(sealed);
    // Skips the 12-byte nonce given above; with an empty plaintext what remains is just the tag.
    EXPECT_EQ(sealed->mid(12).toHex(), "530f8afbc74536b9a963b4f1c4cb738b");

    EXPECT_EQ(crypto::sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // RFC 5869 test case 1.
    const QByteArray ikm(22, '\x0b');
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c");
    const QByteArray info = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9");
    EXPECT_EQ(crypto::hkdfSha256(ikm, salt, info, 42).toHex(),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

} // namespace
} // namespace kelmar
