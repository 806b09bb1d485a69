// The signature file of a signed application folder (algorithm, signature, certificate
// chain), read from a downloaded update. Properties: an envelope that decodes encodes and
// decodes back to itself; a refused one says why; its certificates can be read or refused.

#include "fuzz_support.h"

#include "platform/code_signature_envelope.h"
#include "platform/x509_certificate.h"

KELMAR_FUZZ_HARNESS(signature_envelope)
{
    using kelmar::CodeSignatureEnvelope;
    const QByteArray bytes = kelmar::fuzz::inputBytes(data, size);
    QString problem;
    const auto envelope = CodeSignatureEnvelope::decode(bytes, &problem);
    if (!envelope) {
        FUZZ_CHECK(!problem.isEmpty());
        return 0;
    }
    const QByteArray encoded = envelope->encoded();
    const auto again = CodeSignatureEnvelope::decode(encoded, &problem);
    FUZZ_CHECK(bool(again));
    FUZZ_CHECK(again->algorithm == envelope->algorithm);
    FUZZ_CHECK(again->signature == envelope->signature);
    FUZZ_CHECK(again->certificates == envelope->certificates);
    for (const QByteArray& der : envelope->certificates)
        (void)kelmar::X509Certificate::fromDer(der);
    return 0;
}
