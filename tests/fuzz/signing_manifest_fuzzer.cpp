// The manifest of a signed application folder, read from a downloaded update before its
// signature is checked. Properties: a manifest that decodes encodes and decodes back to
// itself; a refused one says why.

#include "fuzz_support.h"

#include "platform/signing_manifest.h"

KELMAR_FUZZ_HARNESS(signing_manifest)
{
    using kelmar::SigningManifest;
    const QByteArray bytes = kelmar::fuzz::inputBytes(data, size);
    QString problem;
    const auto manifest = SigningManifest::decode(bytes, &problem);
    if (!manifest) {
        FUZZ_CHECK(!problem.isEmpty());
        return 0;
    }
    const QByteArray encoded = manifest->encoded();
    const auto again = SigningManifest::decode(encoded, &problem);
    FUZZ_CHECK(bool(again));
    FUZZ_CHECK(again->identifier == manifest->identifier);
    FUZZ_CHECK(again->entries == manifest->entries);
    FUZZ_CHECK(again->encoded() == encoded);
    for (const auto& entry : manifest->entries)
        if (entry.type == kelmar::SigningManifestEntry::Type::link)
            (void)SigningManifest::linkStaysInside(entry.path, entry.linkTarget);
    return 0;
}
