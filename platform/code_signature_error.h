#pragma once

#include <QString>

namespace kelmar {

// Why a bundle's signature was not accepted, or could not be made.
class CodeSignatureError final {
public:
    enum class Kind {
        notSigned,          // no signature folder, or it lacks its files
        damagedSignature,   // the signature or manifest files cannot be read or decoded
        untrustedChain,     // the certificates do not lead to a trusted root
        signatureMismatch,  // the signature does not match the manifest
        fileMissing,
        fileAdded,
        fileModified,
        permissionsChanged,
        linkChanged,
        kindChanged,        // a file became a folder, a link, or the other way round
        linkEscapes,        // a link points outside the bundle
        unsupportedEntry,   // devices, pipes, sockets, set-id bits
        identifierMismatch, // the signed identifier differs from the bundle information
        nestedBundle,       // a bundle inside fails its own check (detail holds why)
        requirementUnreadable,
        requirementNotMet,
        notForCodeSigning,  // the signing certificate is not meant for signing programs
        noProgram,          // the bundle names no program to run
        unreadable,         // a file of the bundle could not be read
        signingFailed,      // making a signature failed (detail holds why)
    };

    Kind kind = Kind::damagedSignature;
    QString bundlePath;
    QString entry;  // path inside the bundle, when one is concerned
    QString detail; // the library's or the system's words, or a nested description

    QString description() const;
};

} // namespace kelmar
