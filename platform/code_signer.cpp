/*
 * Signs a bundle by scanning its items into a manifest, signing the manifest's exact bytes with a
 * PEM private key, and writing the manifest and a signature envelope into the bundle's signature
 * folder. sign reads the key and chooses the algorithm from its type. It loads the certificate
 * chain, checks that the first certificate holds the key's public half, and, when deep, signs
 * nested .app folders innermost first before the outer bundle. signOne removes any earlier
 * signature folder before scanning, then writes both files atomically with fixed permissions.
 * Failures come back as signingFailed errors or as the scan's own error.
 */
#include "platform/code_signer.h"

#include "platform/app_bundle.h"
#include "platform/code_signature.h"
#include "platform/code_signature_envelope.h"
#include "platform/durable_file.h"
#include "platform/signing_manifest.h"
#include "platform/x509_certificate.h"

#include <QDir>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

namespace kelmar {
namespace {

// Wraps a reason as a signingFailed error for the bundle, leaving the entry empty.
Unexpected<CodeSignatureError> signingFailure(const QString& bundle, const QString& why)
{
    return unexpected(CodeSignatureError{CodeSignatureError::Kind::signingFailed, bundle, {}, why});
}

using PrivateKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Parses a PEM private key from memory with no passphrase callback; a null key comes back when the
// buffer cannot be made or the PEM cannot be read.
PrivateKey readPrivateKey(const QByteArray& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), BIO_free);
    return PrivateKey(input ? PEM_read_bio_PrivateKey(input.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
}

Expected<QByteArray, CodeSignatureError> signBytes(const QString& bundle, EVP_PKEY* key, const char* algorithm,
                                                   const QByteArray& message)
{
    // Ed25519 signs the whole message itself and takes no digest, so null is passed for it; ECDSA
    // hashes with SHA-256 first.
    const EVP_MD* digest = qstrcmp(algorithm, CodeSignature::ecdsaAlgorithm) == 0 ? EVP_sha256() : nullptr;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(message.constData());
    // The first EVP_DigestSign call, with a null output, only reports the largest possible
    // signature length, so the buffer can be sized before the real call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, key) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, data, static_cast<size_t>(message.size())) != 1)
        return signingFailure(bundle, QStringLiteral("the key cannot sign"));
    QByteArray signature(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                       static_cast<size_t>(message.size()))
        != 1)
        return signingFailure(bundle, QStringLiteral("the key cannot sign"));
    // The real signature can be shorter than the reported maximum, notably a DER-encoded ECDSA
    // one, so the buffer is cut to the length actually written.
    signature.resize(static_cast<qsizetype>(length));
    return signature;
}

Expected<void, CodeSignatureError> signOne(const QString& bundle, EVP_PKEY* key, const char* algorithm,
                                           const std::vector<X509Certificate>& chain)
{
    // Signing is refused without a non-empty identifier, because the manifest records it and
    // verification compares it with the bundle information.
    const auto info = AppBundle::readInfo(bundle);
    const auto identifier = info ? AppBundle::infoText(*info, AppBundle::identifierKey) : std::nullopt;
    if (!identifier || identifier->isEmpty())
        return signingFailure(bundle, QStringLiteral("its bundle information names no identifier"));

    const QString folder = bundle + "/" + SigningManifest::signatureFolder;
    // The old folder is removed before the scan so that the new manifest does not list the earlier
    // signature's files. If a later step fails, the bundle is left with no signature.
    QDir(folder).removeRecursively();
    auto entries = SigningManifest::scan(bundle);
    if (!entries)
        return unexpected(entries.error());

    SigningManifest manifest{*identifier, std::move(*entries)};
    // These exact bytes are both signed and written to disk, so the signature covers the stored
    // manifest byte for byte.
    const QByteArray manifestBytes = manifest.encoded();
    auto signature = signBytes(bundle, key, algorithm, manifestBytes);
    if (!signature)
        return unexpected(signature.error());
    CodeSignatureEnvelope envelope{QString::fromLatin1(algorithm), *signature, {}};
    for (const X509Certificate& certificate : chain)
        envelope.certificates.push_back(certificate.der());

    // The folder gets mode 755 and each file 644, set explicitly rather than left to the umask.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                                      | QFile::ExeOther))
        return signingFailure(bundle, QStringLiteral("the signature folder cannot be created"));
    // The manifest is written first, then the envelope; a failure on the second write leaves a
    // manifest without a signature file.
    for (const auto& [name, bytes] : {std::pair{SigningManifest::manifestFileName, manifestBytes},
                                      std::pair{SigningManifest::signatureFileName, envelope.encoded()}}) {
        const QString path = folder + "/" + name;
        if (auto written = writeFileAtomically(path, bytes); !written)
            return signingFailure(bundle, written.error().description());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return {};
}

} // namespace

Expected<void, CodeSignatureError> CodeSigner::sign(const QString& bundlePath, const QByteArray& privateKeyPem,
                                                    const QByteArray& certificatesPem, bool deep)
{
    PrivateKey key = readPrivateKey(privateKeyPem);
    if (!key)
        return signingFailure(bundlePath, QStringLiteral("the private key cannot be read"));
    const char* algorithm = nullptr;
    // The key's type alone picks the algorithm name; any other type, RSA for instance, is refused.
    switch (EVP_PKEY_get_base_id(key.get())) {
    case EVP_PKEY_ED25519: algorithm = CodeSignature::ed25519Algorithm; break;
    case EVP_PKEY_EC: algorithm = CodeSignature::ecdsaAlgorithm; break;
    default: return signingFailure(bundlePath, QStringLiteral("only Ed25519 and ECDSA keys can sign"));
    }
    const std::vector<X509Certificate> chain = X509Certificate::allFromPem(certificatesPem);
    if (chain.empty())
        return signingFailure(bundlePath, QStringLiteral("the certificates cannot be read"));
    // The leaf certificate's public key must equal the private key, so no signature is written
    // that the leaf could not verify.
    if (EVP_PKEY_eq(X509_get0_pubkey(chain.front().handle()), key.get()) != 1)
        return signingFailure(bundlePath, QStringLiteral("the first certificate is not the key's own"));

    if (deep) {
        auto entries = SigningManifest::scan(bundlePath);
        if (!entries)
            return unexpected(entries.error());
        std::vector<QString> nested;
        for (const SigningManifestEntry& entry : *entries) {
            // Only folders whose path ends in .app count as nested bundles; the paths are relative
            // to the outer bundle, hence the join below.
            if (entry.type == SigningManifestEntry::Type::directory && entry.path.endsWith(QLatin1String(".app")))
                nested.push_back(entry.path);
        }
        // Innermost first, so each outer manifest records its inner signatures.
        std::sort(nested.begin(), nested.end(), [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
        // Depth is counted in slashes. For example, a/b.app/c.app (two slashes) is signed before
        // a/b.app (one), so c.app's signature folder already exists when b.app is scanned and gets
        // recorded in b.app's manifest. Siblings of equal depth may come in any order.
        for (const QString& path : nested) {
            if (auto signedNested = signOne(bundlePath + "/" + path, key.get(), algorithm, chain); !signedNested)
                return signedNested;
        }
    }
    // The outer bundle is signed last, so its manifest covers every nested signature just written.
    return signOne(bundlePath, key.get(), algorithm, chain);
}

} // namespace kelmar
