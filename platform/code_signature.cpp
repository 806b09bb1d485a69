/*
 * Reads and verifies bundle signatures. The signature folder inside a bundle holds a manifest and
 * a signature envelope. readSignatureFolder reads both with size limits and rejects any other
 * entry, and decodeSignature turns them into a manifest, an envelope and the certificate chain.
 * verify then checks, in order, the chain against the given roots and the envelope's signature
 * over the raw manifest bytes. It next compares a fresh scan of the bundle with the signed
 * entries, checks the Info.json identifier, and recurses into nested .app folders. read stops
 * after decoding and checks no trust.
 */
#include "platform/code_signature.h"

#include "platform/app_bundle.h"
#include "platform/code_signature_envelope.h"
#include "platform/directory_listing.h"
#include "platform/posix_error.h"
#include "platform/regular_file_read.h"
#include "platform/signing_manifest.h"
#include "platform/unique_fd.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

// The top bundle is depth 0, so a bundle nested eight levels down is still checked and a ninth
// level is refused.
constexpr int maximumNesting = 8;
// The manifest may be up to 64 MiB; the signature limit below is 1 MiB, 1,048,576 bytes.
constexpr qsizetype maximumManifestLength = qsizetype(64) << 20;
constexpr qsizetype maximumSignatureLength = qsizetype(1) << 20;

// The two files of the signature folder, as read from disk.
struct SignatureFiles final {
    QByteArray manifest;
    QByteArray signature;
};

Unexpected<CodeSignatureError> failure(CodeSignatureError::Kind kind, const QString& bundle, const QString& entry = {},
                                       const QString& detail = {})
{
    return unexpected(CodeSignatureError{kind, bundle, entry, detail});
}

Expected<QByteArray, CodeSignatureError> readSignatureFile(int folderFd, const char* name, qsizetype limit,
                                                           const QString& bundle)
{
    const QString entry = QString::fromLatin1(SigningManifest::signatureFolder) + "/" + QLatin1String(name);
    // The bundle may be anyone's until its signature is checked: a pipe or a device in
    // place of a signature file is never opened, nor a link followed.
    auto content = readRegularFile(folderFd, QByteArray(name), limit);
    if (!content) {
        switch (content.error()) {
        case ENOENT:
            return failure(CodeSignatureError::Kind::notSigned, bundle);
        case ELOOP:
        case EISDIR:
        case EINVAL:
            return failure(CodeSignatureError::Kind::damagedSignature, bundle, entry,
                           QStringLiteral("%1 is not a plain file").arg(entry));
        case EFBIG:
            return failure(CodeSignatureError::Kind::damagedSignature, bundle, entry, QStringLiteral("%1 is too large").arg(entry));
        default:
            return failure(CodeSignatureError::Kind::damagedSignature, bundle, entry, PosixError{content.error()}.text());
        }
    }
    return std::move(*content);
}

// Reads the signature folder, which must hold exactly the manifest and the signature.
Expected<SignatureFiles, CodeSignatureError> readSignatureFolder(const QString& bundle)
{
    const QString folderPath = bundle + "/" + SigningManifest::signatureFolder;
    struct stat info {};
    // lstat does not follow links, so a link in place of the folder counts as not signed, the same
    // as a missing folder.
    if (::lstat(QFile::encodeName(folderPath).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return failure(CodeSignatureError::Kind::notSigned, bundle);
    // O_NOFOLLOW and O_DIRECTORY make the open fail if the path has become a link or a non-folder
    // since the lstat.
    UniqueFd folder(::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return failure(CodeSignatureError::Kind::damagedSignature, bundle, {}, PosixError{errno}.text());

    const auto names = listFolder(folder.get());
    if (!names)
        return failure(CodeSignatureError::Kind::damagedSignature, bundle, {}, PosixError{names.error()}.text());
    // Any name other than the two expected files is reported as added, with its path inside the
    // signature folder.
    for (const QByteArray& name : *names) {
        if (name == SigningManifest::manifestFileName || name == SigningManifest::signatureFileName)
            continue;
        return failure(CodeSignatureError::Kind::fileAdded, bundle,
                       QString::fromLatin1(SigningManifest::signatureFolder) + "/" + QFile::decodeName(name));
    }

    // Both files are opened relative to the folder descriptor, so they come from the folder just
    // listed.
    auto manifest = readSignatureFile(folder.get(), SigningManifest::manifestFileName, maximumManifestLength, bundle);
    if (!manifest)
        return unexpected(manifest.error());
    auto signature = readSignatureFile(folder.get(), SigningManifest::signatureFileName, maximumSignatureLength, bundle);
    if (!signature)
        return unexpected(signature.error());
    return SignatureFiles{std::move(*manifest), std::move(*signature)};
}

struct DecodedSignature final {
    SigningManifest manifest;
    CodeSignatureEnvelope envelope;
    SigningInformation information;
};

Expected<DecodedSignature, CodeSignatureError> decodeSignature(const QString& bundle, const SignatureFiles& files)
{
    QString problem;
    // The envelope is decoded before the manifest, so a damaged signature file is the one reported
    // when both are bad.
    auto envelope = CodeSignatureEnvelope::decode(files.signature, &problem);
    if (!envelope)
        return failure(CodeSignatureError::Kind::damagedSignature, bundle, {}, problem);
    auto manifest = SigningManifest::decode(files.manifest, &problem);
    if (!manifest)
        return failure(CodeSignatureError::Kind::damagedSignature, bundle, {}, problem);
    SigningInformation information;
    information.identifier = manifest->identifier;
    // Certificates keep envelope order; verifyBundle treats the first as the leaf and the rest as
    // intermediates.
    for (const QByteArray& der : envelope->certificates) {
        auto certificate = X509Certificate::fromDer(der);
        if (!certificate)
            return failure(CodeSignatureError::Kind::damagedSignature, bundle, {}, QStringLiteral("a certificate cannot be decoded"));
        information.certificates.push_back(std::move(*certificate));
    }
    return DecodedSignature{std::move(*manifest), std::move(*envelope), std::move(information)};
}

bool signatureMatches(const CodeSignatureEnvelope& envelope, const X509Certificate& leaf, const QByteArray& manifest)
{
    EVP_PKEY* key = X509_get0_pubkey(leaf.handle());
    if (!key)
        return false;
    const int keyType = EVP_PKEY_get_base_id(key);
    const EVP_MD* digest = nullptr;
    // The envelope's algorithm must agree with the leaf key: Ed25519 verifies with no digest, and
    // ECDSA with SHA-256. An ECDSA envelope with an Ed25519 leaf fails here.
    if (envelope.algorithm == CodeSignature::ed25519Algorithm && keyType == EVP_PKEY_ED25519)
        digest = nullptr;
    else if (envelope.algorithm == CodeSignature::ecdsaAlgorithm && keyType == EVP_PKEY_EC)
        digest = EVP_sha256();
    else
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key) != 1)
        return false;
    // The check is made over the manifest bytes exactly as read from disk, not over a re-encoded
    // form.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(envelope.signature.constData()),
                            static_cast<size_t>(envelope.signature.size()),
                            reinterpret_cast<const unsigned char*>(manifest.constData()), static_cast<size_t>(manifest.size()))
        == 1;
}

// The first difference between what was signed and what is on disk, in path order.
std::optional<CodeSignatureError> firstDifference(const QString& bundle, const std::vector<SigningManifestEntry>& signedEntries,
                                                  const std::vector<SigningManifestEntry>& actualEntries)
{
    // Keyed by UTF-8 path bytes, so std::map orders paths bytewise; emplace keeps the first entry
    // when a path repeats.
    std::map<QByteArray, const SigningManifestEntry*> expected;
    std::map<QByteArray, const SigningManifestEntry*> actual;
    for (const auto& entry : signedEntries)
        expected.emplace(entry.path.toUtf8(), &entry);
    for (const auto& entry : actualEntries)
        actual.emplace(entry.path.toUtf8(), &entry);
    // The union of the signed and the scanned paths, walked in byte order.
    std::map<QByteArray, bool> allPaths;
    for (const auto& [path, entry] : expected)
        allPaths[path] = true;
    for (const auto& [path, entry] : actual)
        allPaths[path] = true;

    using Kind = CodeSignatureError::Kind;
    for (const auto& [path, unused] : allPaths) {
        const QString name = QString::fromUtf8(path);
        const auto want = expected.find(path);
        const auto have = actual.find(path);
        // A path found only on disk is added and one found only in the manifest is missing. Then
        // the type, the size and hash of files, and link targets are compared, with the mode last.
        // A file that was both edited and had its mode changed reports fileModified.
        if (want == expected.end())
            return CodeSignatureError{Kind::fileAdded, bundle, name, {}};
        if (have == actual.end())
            return CodeSignatureError{Kind::fileMissing, bundle, name, {}};
        const SigningManifestEntry& a = *want->second;
        const SigningManifestEntry& b = *have->second;
        if (a.type != b.type)
            return CodeSignatureError{Kind::kindChanged, bundle, name, {}};
        if (a.type == SigningManifestEntry::Type::file && (a.size != b.size || a.sha256 != b.sha256))
            return CodeSignatureError{Kind::fileModified, bundle, name, {}};
        if (a.type == SigningManifestEntry::Type::link && a.linkTarget != b.linkTarget)
            return CodeSignatureError{Kind::linkChanged, bundle, name, {}};
        if (a.mode != b.mode)
            return CodeSignatureError{Kind::permissionsChanged, bundle, name, {}};
    }
    return std::nullopt;
}

Expected<SigningInformation, CodeSignatureError> verifyBundle(const QString& bundle, const std::vector<X509Certificate>& roots,
                                                              int nesting)
{
    struct stat info {};
    // stat follows links, so the bundle path may be a link to a folder; a failure is reported
    // against the entry ".".
    if (::stat(QFile::encodeName(bundle).constData(), &info) != 0)
        return failure(CodeSignatureError::Kind::unreadable, bundle, QStringLiteral("."), PosixError{errno}.text());
    if (!S_ISDIR(info.st_mode))
        return failure(CodeSignatureError::Kind::notSigned, bundle);

    auto files = readSignatureFolder(bundle);
    if (!files)
        return unexpected(files.error());
    auto decoded = decodeSignature(bundle, *files);
    if (!decoded)
        return unexpected(decoded.error());
    const std::vector<X509Certificate>& chain = decoded->information.certificates;
    // Every certificate after the leaf is passed as an intermediate.
    const std::vector<X509Certificate> intermediates(chain.begin() + 1, chain.end());
    if (const auto problem = certificateChainProblem(chain.front(), intermediates, roots))
        return failure(CodeSignatureError::Kind::untrustedChain, bundle, {}, *problem);
    // Trust and the signature are both checked before the disk is scanned.
    if (!signatureMatches(decoded->envelope, chain.front(), files->manifest))
        return failure(CodeSignatureError::Kind::signatureMismatch, bundle);

    auto actual = SigningManifest::scan(bundle);
    if (!actual)
        return unexpected(actual.error());
    if (auto difference = firstDifference(bundle, decoded->manifest.entries, *actual))
        return unexpected(std::move(*difference));

    const auto bundleInfo = AppBundle::readInfo(bundle);
    // A missing Info.json, a missing or non-text identifier, or a different identifier all give
    // identifierMismatch.
    if (!bundleInfo || AppBundle::infoText(*bundleInfo, AppBundle::identifierKey) != decoded->manifest.identifier)
        return failure(CodeSignatureError::Kind::identifierMismatch, bundle);

    // Each bundle directly nested in this one checks the bundles nested in it in turn.
    QStringList nestedBundles;
    // Only folder entries ending in .app are nested bundles. One is skipped when an already listed
    // bundle contains it, because that bundle's own verification reaches it.
    for (const SigningManifestEntry& entry : decoded->manifest.entries) {
        if (entry.type != SigningManifestEntry::Type::directory || !entry.path.endsWith(QLatin1String(".app")))
            continue;
        const bool insideAnother = std::any_of(nestedBundles.cbegin(), nestedBundles.cend(),
                                               [&](const QString& outer) { return entry.path.startsWith(outer + "/"); });
        if (insideAnother)
            continue;
        nestedBundles.append(entry.path);
        // A nested failure is wrapped as nestedBundle, with the inner error's description as
        // detail and the inner bundle's path as entry.
        if (nesting + 1 > maximumNesting)
            return failure(CodeSignatureError::Kind::nestedBundle, bundle, entry.path, QStringLiteral("Bundles are nested too deeply."));
        auto nested = verifyBundle(bundle + "/" + entry.path, roots, nesting + 1);
        if (!nested)
            return failure(CodeSignatureError::Kind::nestedBundle, bundle, entry.path, nested.error().description());
    }
    // Only the outermost bundle's signing information is returned.
    return std::move(decoded->information);
}

} // namespace

std::optional<QString> SigningInformation::teamIdentifier() const
{
    // The team is the organizational unit of the leaf certificate; it is empty when the chain is
    // empty.
    if (certificates.empty())
        return std::nullopt;
    return certificates.front().subjectOrganizationalUnit();
}

QStringList SigningInformation::authorities() const
{
    QStringList names;
    // Common names are listed leaf first; certificates without one are skipped.
    for (const X509Certificate& certificate : certificates) {
        if (const auto name = certificate.subjectCommonName())
            names.append(*name);
    }
    return names;
}

QByteArray SigningInformation::leafCertificateDer() const
{
    return certificates.empty() ? QByteArray() : certificates.front().der();
}

Expected<SigningInformation, CodeSignatureError> CodeSignature::read(const QString& bundlePath)
{
    // Decodes without checking trust, the signature or the bundle's files.
    auto files = readSignatureFolder(bundlePath);
    if (!files)
        return unexpected(files.error());
    auto decoded = decodeSignature(bundlePath, *files);
    if (!decoded)
        return unexpected(decoded.error());
    return std::move(decoded->information);
}

Expected<SigningInformation, CodeSignatureError> CodeSignature::verify(const QString& bundlePath,
                                                                       const std::vector<X509Certificate>& roots)
{
    // Verification starts at nesting depth 0.
    return verifyBundle(bundlePath, roots, 0);
}

} // namespace kelmar
