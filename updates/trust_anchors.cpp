#include "updates/trust_anchors.h"

#ifdef KELMAR_TEST_BUILD
#include "platform/durable_file.h"
#endif

#include <QByteArray>

namespace kelmar {
namespace {

// "Kelmar Release Root CA" (Ed25519). Only the certificate is kept in the source tree.
// This one is a placeholder whose private key was destroyed right after it was made; the
// release packaging replaces it with the real root certificate.
constexpr const char* releaseRootPem = R"(-----BEGIN CERTIFICATE-----
MIIBnTCCAU+gAwIBAgIUFjbOMiaEUKY/Zmm9HGieh+JnR9YwBQYDK2VwMDsxGDAW
BgNVBAoMD0tlbG1hciBTb2Z0d2FyZTEfMB0GA1UEAwwWS2VsbWFyIFJlbGVhc2Ug
Um9vdCBDQTAgFw0yNjEyMTQxNDE5NTFaGA8yMDUxMTIxNDE0MTk1MVowOzEYMBYG
A1UECgwPS2VsbWFyIFNvZnR3YXJlMR8wHQYDVQQDDBZLZWxtYXIgUmVsZWFzZSBS
b290IENBMCowBQYDK2VwAyEA3n9A8E3HeJ0ZrUEzZhSU8nTyalsFqowBgfrOtUGg
5XejYzBhMB8GA1UdIwQYMBaAFPHzpfHjgQiN1uR/VyN2X0xalwPPMA8GA1UdEwEB
/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgEGMB0GA1UdDgQWBBTx86Xx44EIjdbkf1cj
dl9MWpcDzzAFBgMrZXADQQB7bJFa1tdnBNTqQ2UGYdUhSRt8xiMyHVgV7Fr8reHg
qaXjkThuvr91cknXoZRM3DM/sCMTwZXbkW3/9O7khz8C
-----END CERTIFICATE-----
)";

} // namespace

X509Certificate TrustAnchors::releaseRoot()
{
    static const std::vector<X509Certificate> root = X509Certificate::allFromPem(QByteArray(releaseRootPem));
    return root.front();
}

std::vector<X509Certificate> TrustAnchors::signingRoots()
{
    std::vector<X509Certificate> roots{releaseRoot()};
#ifdef KELMAR_TEST_BUILD
    const QString testRoots = qEnvironmentVariable("KELMAR_TEST_TRUST_ROOT");
    if (!testRoots.isEmpty()) {
        if (const auto pem = readWholeFile(testRoots)) {
            for (X509Certificate& certificate : X509Certificate::allFromPem(*pem))
                roots.push_back(std::move(certificate));
        }
    }
#endif
    return roots;
}

} // namespace kelmar
