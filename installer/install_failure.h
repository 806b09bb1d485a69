#pragma once

#include "installer/installer_error.h"
#include "installer/transaction_error.h"
#include "platform/expected.h"

#include <QString>

#include <variant>

namespace kelmar {

// An error of the system itself (file access, process start, decoding), worded as a
// complete sentence at the place it happened.
struct SystemError final {
    QString text;

    QString description() const { return text; }
    bool operator==(const SystemError&) const = default;
};

// Whatever ended an install or recovery run: one of the installer's own errors, a journal
// error, or a system error. Its description is what the failure line reports.
class InstallFailure final {
public:
    InstallFailure() = default;
    InstallFailure(InstallerError error) : error_(std::move(error)) {}
    InstallFailure(TransactionError error) : error_(std::move(error)) {}
    InstallFailure(SystemError error) : error_(std::move(error)) {}

    QString description() const;

    const InstallerError* installerError() const { return std::get_if<InstallerError>(&error_); }
    const TransactionError* transactionError() const { return std::get_if<TransactionError>(&error_); }
    const SystemError* systemError() const { return std::get_if<SystemError>(&error_); }

private:
    std::variant<InstallerError, TransactionError, SystemError> error_;
};

// The failed result of a step that stopped on one of the installer's own errors.
inline Unexpected<InstallFailure> installerFailure(InstallerError error)
{
    return unexpected(InstallFailure(std::move(error)));
}

} // namespace kelmar
