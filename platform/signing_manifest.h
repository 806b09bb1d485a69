#pragma once

#include "platform/code_signature_error.h"
#include "platform/expected.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kelmar {

// One item of a signed bundle as the manifest records it.
struct SigningManifestEntry final {
    enum class Type { directory, file, link };

    QString path; // relative to the bundle folder, "/"-separated
    Type type = Type::file;
    int mode = 0;         // permission bits (folders and files)
    qint64 size = 0;      // files
    QString sha256;       // files: 64 lower-case hexadecimal digits
    QString linkTarget;   // links: the target exactly as stored

    bool operator==(const SigningManifestEntry&) const = default;
};

// The manifest of a signed bundle, kept in Contents/_CodeSignature/CodeResources: the
// bundle's identifier and every folder, file and link of the bundle (sorted by path)
// except the signature folder itself. The signature covers its exact bytes.
struct SigningManifest final {
    static constexpr const char* formatName = "kelmar-code-resources-1";
    static constexpr const char* signatureFolder = "Contents/_CodeSignature";
    static constexpr const char* manifestFileName = "CodeResources";
    static constexpr const char* signatureFileName = "CodeSignature";

    QString identifier;
    std::vector<SigningManifestEntry> entries;

    QByteArray encoded() const;
    // Nothing when the bytes are not a well-formed manifest; problem says why.
    static std::optional<SigningManifest> decode(const QByteArray& bytes, QString* problem);

    // Describes every item of a bundle folder as it is now, links never followed, sorted
    // by path. Fails on anything a signed bundle may not hold: devices, pipes, sockets,
    // set-id bits, names that are not text, links that lead outside the bundle.
    static Expected<std::vector<SigningManifestEntry>, CodeSignatureError> scan(const QString& bundlePath);

    // Whether a relative link target, resolved from the folder that holds the link, stays
    // inside the bundle. ".." is allowed only at the start of the target.
    static bool linkStaysInside(const QString& linkPath, const QString& target);
};

} // namespace kelmar
