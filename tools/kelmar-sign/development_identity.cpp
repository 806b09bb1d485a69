/*
 * Keeps or makes the signing identity of one build folder. If the three files are already there,
 * nothing is touched. Otherwise two ed25519 keys are generated, a self-signed authority root is
 * issued, and a leaf under the team identifier is signed by the root's key. Then the leaf key, the
 * leaf certificate and the root certificate are each written atomically. The root's private key
 * stays in memory only.
 */
#include "development_identity.h"

#include "platform/certificate_issuer.h"
#include "platform/durable_file.h"

#include <QFileInfo>

namespace kelmar {
namespace {

// An identity counts as whole only if all three are regular files; if any one is missing, a new
// identity is made and overwrites the rest.
bool isWhole(const QString& folder)
{
    for (const char* name : {DevelopmentIdentity::keyFileName, DevelopmentIdentity::certificatesFileName,
                             DevelopmentIdentity::rootFileName}) {
        if (!QFileInfo(folder + u'/' + QLatin1String(name)).isFile())
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> DevelopmentIdentity::ensure(const QString& folder, bool* created)
{
    // The flag is cleared first, so every early return, success or failure, reports false.
    if (created)
        *created = false;
    if (isWhole(folder))
        return std::nullopt;
    if (auto made = createPrivateFolder(folder); !made)
        return made.error().description();

    const auto rootKey = SigningKey::generate(SigningKeyType::ed25519);
    const auto leafKey = SigningKey::generate(SigningKeyType::ed25519);
    if (!rootKey || !leafKey)
        return QStringLiteral("The development signing keys could not be made.");

    CertificateRequest rootRequest;
    rootRequest.organization = QStringLiteral("Kelmar Clipboard development build");
    rootRequest.commonName = QStringLiteral("Kelmar Clipboard Development Root (one build folder)");
    rootRequest.authority = true;
    rootRequest.validDays = 3650;
    // No issuer certificate, and signed with its own key: a self-signed root.
    const auto root = issueCertificate(rootRequest, *rootKey, nullptr, *rootKey);

    CertificateRequest leafRequest;
    leafRequest.organization = rootRequest.organization;
    leafRequest.organizationalUnit = QString::fromLatin1(teamIdentifier);
    leafRequest.commonName = QStringLiteral("Kelmar Clipboard Development Signing");
    leafRequest.validDays = rootRequest.validDays;
    // The leaf is issued only when the root was made. It names the root as its issuer and is
    // signed with the root's key.
    const auto leaf = root ? issueCertificate(leafRequest, *leafKey, &*root, *rootKey) : std::nullopt;
    if (!root || !leaf)
        return QStringLiteral("The development signing certificates could not be made.");

    const auto write = [&folder](const char* name, const QByteArray& bytes) -> std::optional<QString> {
        if (auto written = writeFileAtomically(folder + u'/' + QLatin1String(name), bytes); !written)
            return written.error().description();
        return std::nullopt;
    };
    // The root goes last: until it is there the identity counts as incomplete and is made anew.
    for (const auto& [name, bytes] : {std::pair{keyFileName, leafKey->privatePem()},
                                      std::pair{certificatesFileName, leaf->pem()}, std::pair{rootFileName, root->pem()}}) {
        if (auto problem = write(name, bytes))
            return problem;
    }
    // The flag is set only after every file is written, so a failed write reports the error with
    // the flag left false.
    if (created)
        *created = true;
    return std::nullopt;
}

} // namespace kelmar
