// Sealing and opening history payloads, beside raw OpenSSL AES-256-GCM on the same
// data. Compare the "Seal"/"Open" rows with the matching "RawOpenSSL" rows: the
// wrapper should stay within 0.8 of raw throughput at 16 MiB. The "File" rows add
// the durable write (fsync) and the read, which dominate on real disks.
#include "history/clipboard_secure_storage.h"
#include "platform/crypto.h"
#include "platform/keychain.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

namespace {

using namespace kelmar;

// Draws the 32-byte AES-256 key once on the first call, so key generation stays out of every timed
// loop.
const QByteArray& key()
{
    static const QByteArray value = crypto::randomBytes(32);
    return value;
}

// Writes the ciphertext followed by the 16-byte GCM tag into out, which the caller must size as
// plaintext.size() + 16. The nonce is not kept, so this output only serves as a throughput
// baseline and cannot be opened.
void rawSeal(const QByteArray& plaintext, QByteArray& out)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const QByteArray nonce = crypto::randomBytes(12);
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key().constData()),
                       reinterpret_cast<const unsigned char*>(nonce.constData()));
    int length = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptUpdate(context, target, &length, reinterpret_cast<const unsigned char*>(plaintext.constData()),
                      static_cast<int>(plaintext.size()));
    // GCM's final step emits no bytes, so the tag goes right after the ciphertext. For example,
    // 1024 plaintext bytes put the tag at offsets 1024–1039.
    EVP_EncryptFinal_ex(context, target + length, &length);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, target + plaintext.size());
    EVP_CIPHER_CTX_free(context);
}

void BM_RawOpenSSLSeal(benchmark::State& state)
{
    const QByteArray plaintext = crypto::randomBytes(static_cast<int>(state.range(0)));
    // Allocated once outside the loop and left uninitialised, since rawSeal overwrites every byte.
    QByteArray out(plaintext.size() + 16, Qt::Uninitialized);
    for (auto _ : state)
        rawSeal(plaintext, out);
    // Counts plaintext bytes only, so these rows compare directly with the Seal and Open rows of
    // the same size.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Seal(benchmark::State& state)
{
    const QByteArray plaintext = crypto::randomBytes(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::aesGcmSeal(key(), plaintext));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Open(benchmark::State& state)
{
    // Sealed once before timing, so the loop measures only opening; the dereference assumes
    // sealing succeeded.
    const QByteArray sealed = *crypto::aesGcmSeal(key(), crypto::randomBytes(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::aesGcmOpen(key(), sealed));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_FileWriteAndRead(benchmark::State& state)
{
    QTemporaryDir folder;
    // Installs an in-memory keychain as the shared one before the first write.
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    const QByteArray plaintext = crypto::randomBytes(static_cast<int>(state.range(0)));
    const QString path = folder.path() + "/item.bin";
    for (auto _ : state) {
        (void)ClipboardSecureStorage::write(plaintext, path);
        benchmark::DoNotOptimize(ClipboardSecureStorage::read(path));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The arguments are payload sizes in bytes, and each one becomes a separate result row.
constexpr int64_t KiB = 1024, MiB = 1024 * 1024;
BENCHMARK(BM_RawOpenSSLSeal)->Arg(KiB)->Arg(MiB)->Arg(16 * MiB);
BENCHMARK(BM_Seal)->Arg(KiB)->Arg(MiB)->Arg(16 * MiB);
BENCHMARK(BM_Open)->Arg(KiB)->Arg(MiB)->Arg(16 * MiB);
BENCHMARK(BM_FileWriteAndRead)->Arg(KiB)->Arg(MiB)->Arg(16 * MiB);

} // namespace

BENCHMARK_MAIN();
