// X.509 certificates, from a signature file (DER) or a trust-root file (PEM). The first
// input byte picks the form. Properties: a certificate that is read gives back DER that
// reads to the same certificate, its fields can be asked for, and a chain check of it
// against itself as the only root ends with an answer.

#include "fuzz_support.h"

#include "platform/x509_certificate.h"

namespace {

using kelmar::X509Certificate;

void examine(const X509Certificate& certificate)
{
    const QByteArray der = certificate.der();
    FUZZ_CHECK(!der.isEmpty());
    const auto again = X509Certificate::fromDer(der);
    FUZZ_CHECK(bool(again));
    FUZZ_CHECK(again->der() == der);
    (void)certificate.pem();
    (void)certificate.subjectCommonName();
    (void)certificate.subjectOrganizationalUnit();
    (void)certificate.isForCodeSigning();
    (void)kelmar::certificateChainProblem(certificate, {}, {certificate});
}

} // namespace

KELMAR_FUZZ_HARNESS(certificate)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = kelmar::fuzz::inputBytes(data + 1, size - 1);
    if (data[0] & 1) {
        for (const X509Certificate& certificate : X509Certificate::allFromPem(bytes))
            examine(certificate);
    } else if (const auto certificate = X509Certificate::fromDer(bytes)) {
        examine(*certificate);
    }
    return 0;
}
