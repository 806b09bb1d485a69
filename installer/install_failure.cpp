/*
 * Gives the description of whichever error the failure holds.
 */
#include "installer/install_failure.h"

namespace kelmar {

QString InstallFailure::description() const
{
    return std::visit([](const auto& error) { return error.description(); }, error_);
}

} // namespace kelmar
