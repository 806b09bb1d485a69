/*
 * Builds the failure line for a journal error by placing its text into its case's message.
 */
#include "installer/transaction_error.h"

#include "platform/message_format.h"

namespace kelmar {

QString TransactionError::description() const
{
    switch (kind) {
    case Case::invalidJournal: return englishMessage("The interrupted update journal is invalid: %@", text);
    case Case::filesystem: return englishMessage("The update transaction could not be safely recovered: %@", text);
    }
    return {};
}

} // namespace kelmar
