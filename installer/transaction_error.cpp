#include "installer/transaction_error.h"

namespace kelmar {

QString TransactionError::description() const
{
    switch (kind) {
    case Case::invalidJournal: return QStringLiteral("The interrupted update journal is invalid: ") + text;
    case Case::filesystem: return QStringLiteral("The update transaction could not be safely recovered: ") + text;
    }
    return {};
}

} // namespace kelmar
