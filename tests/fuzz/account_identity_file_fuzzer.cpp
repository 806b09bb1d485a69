// The account identity file ("identity-v1.json"), which the program reads at every start.
// Properties: a decoded state encodes and decodes back to itself and its encoding is
// stable; loading the file agrees with decoding its bytes; a file that cannot be read is
// kept aside byte for byte, never lost.

#include "fuzz_support.h"

#include "account/reel_cloud_identity_file.h"
#include "platform/durable_file.h"

#include <QDir>
#include <QFile>

KELMAR_FUZZ_HARNESS(account_identity_file)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);

    const auto state = ReelCloudDiskState::decode(bytes);
    if (state) {
        const QByteArray encoded = state->encode();
        const auto again = ReelCloudDiskState::decode(encoded);
        FUZZ_CHECK(bool(again));
        FUZZ_CHECK(*again == *state);
        FUZZ_CHECK(again->encode() == encoded);
    } else {
        FUZZ_CHECK(!state.error().isEmpty());
    }

    const QString folder = fuzz::freshFolder(QStringLiteral("account"));
    const QString path = folder + QStringLiteral("/identity-v1.json");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const auto loaded = ReelCloudIdentityFile::load(path);
    FUZZ_CHECK(bool(loaded) == bool(state));
    if (loaded) {
        FUZZ_CHECK(*loaded == *state);
        FUZZ_CHECK(QFile::exists(path));
        return 0;
    }
    FUZZ_CHECK(!loaded.error().description().isEmpty());
    FUZZ_CHECK(!QFile::exists(path));
    const QStringList aside = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    FUZZ_CHECK(aside.size() == 1 && aside.first().startsWith(QStringLiteral("identity-v1.json.unreadable-")));
    const auto kept = readWholeFile(folder + QLatin1Char('/') + aside.first());
    FUZZ_CHECK(kept && *kept == bytes);
    return 0;
}
