#pragma once

#include <QString>

#include <optional>

namespace kelmar {

// The signing identity of one build folder: a root certificate made for it alone and a
// code-signing key with its certificate under that root. The build signs the application
// folder it assembles with it, so the signing layer can be tried on every build; nothing
// trusts this root unless told to (kelmar-sign verify --root, or a test build's trust
// variable). The root's private key is thrown away once the leaf is issued, so the root
// can never vouch for anything else.
//
// Files in the folder (0700; files 0600):
//   key.pem           the leaf's private key
//   certificates.pem  the leaf certificate
//   root.pem          the root certificate (written last: its presence marks a whole identity)
struct DevelopmentIdentity final {
    static constexpr const char* keyFileName = "key.pem";
    static constexpr const char* certificatesFileName = "certificates.pem";
    static constexpr const char* rootFileName = "root.pem";
    static constexpr const char* teamIdentifier = "KELMARDEV0";

    // Keeps a whole identity that is there, else makes a new one. Returns why it could not.
    static std::optional<QString> ensure(const QString& folder, bool* created = nullptr);
};

} // namespace kelmar
