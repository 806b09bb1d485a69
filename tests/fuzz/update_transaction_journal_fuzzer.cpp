// The update installer's transaction journal beside the application folder, which the
// installer reads again after a crash or power loss to finish or undo an exchange.
// Properties: a journal that cannot be read is refused with a sentence naming its file; a
// read one encodes and decodes back to itself with a stable encoding and describes the
// same exchange as itself.

#include "fuzz_support.h"

#include "installer/update_transaction_journal.h"

namespace {

bool sameJournal(const kelmar::UpdateTransactionJournal& a, const kelmar::UpdateTransactionJournal& b)
{
    return a.appPath == b.appPath && a.describesSameExchange(b) && a.phase == b.phase;
}

} // namespace

KELMAR_FUZZ_HARNESS(update_transaction_journal)
{
    using namespace kelmar;
    const QString path = QStringLiteral("/Applications/.Kelmar Clipboard.app.kelmar-update.json");
    const auto journal = UpdateTransactionJournal::decode(fuzz::inputBytes(data, size), path);
    if (!journal) {
        FUZZ_CHECK(journal.error().description().contains(path));
        return 0;
    }
    FUZZ_CHECK(journal->describesSameExchange(*journal));
    const QByteArray encoded = journal->encoded();
    const auto again = UpdateTransactionJournal::decode(encoded, path);
    FUZZ_CHECK(bool(again));
    FUZZ_CHECK(sameJournal(*again, *journal));
    FUZZ_CHECK(again->encoded() == encoded);
    return 0;
}
