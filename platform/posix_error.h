#pragma once

#include <QString>

namespace kelmar {

// The error number of a failed system call, with the system's own wording of it.
struct PosixError final {
    int code = 0;

    // The system's text for the error number ("No such file or directory").
    QString text() const;
};

} // namespace kelmar
