#pragma once

#include "platform/x509_certificate.h"

#include <vector>

namespace kelmar {

// The roots this build trusts for signed bundles: the Kelmar release root, compiled in.
// Test builds (KELMAR_TEST_BUILD) also trust the certificates in the PEM file named by the
// environment variable KELMAR_TEST_TRUST_ROOT; release builds have no such door.
class TrustAnchors final {
public:
    TrustAnchors() = delete;

    static std::vector<X509Certificate> signingRoots();
    static X509Certificate releaseRoot();
};

} // namespace kelmar
