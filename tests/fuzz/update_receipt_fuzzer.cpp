// The host update receipt ("host-update-receipt.json") the application leaves for its next
// start while the update installer works.
// Properties: a receipt that cannot be read has a sentence for the user; a read one is in
// the installing phase, and encodes and decodes back to itself with a stable encoding.

#include "fuzz_support.h"

#include "updates/host_update_receipt.h"

KELMAR_FUZZ_HARNESS(update_receipt)
{
    using namespace kelmar;
    const auto receipt = HostUpdateReceipt::decode(fuzz::inputBytes(data, size));
    if (!receipt) {
        FUZZ_CHECK(!receipt.error().isEmpty());
        return 0;
    }
    FUZZ_CHECK(receipt->phase == QLatin1String(HostUpdateReceipt::installingPhase));
    const QByteArray encoded = receipt->encode();
    const auto again = HostUpdateReceipt::decode(encoded);
    FUZZ_CHECK(bool(again));
    FUZZ_CHECK(*again == *receipt);
    FUZZ_CHECK(again->encode() == encoded);
    return 0;
}
