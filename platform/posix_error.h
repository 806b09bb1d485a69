#pragma once

#include <QString>

namespace kelmar {

// The error number of a failed system call.
struct PosixError final {
    int code = 0;

    // What went wrong, in a phrase of the program's own that the translation tables know
    // ("the file or folder does not exist"; platform/error_detail.h).
    QString text() const;
    // The system's own words for the number, for the log ("No such file or directory").
    QString systemText() const;
};

} // namespace kelmar
