#pragma once

#include "platform/expected.h"
#include "platform/posix_error.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace kelmar {

// Why a detached start failed: the program could not be run (its exec failed), or this
// process could not even set the start up (creating a process failed).
struct DetachedLaunchError final {
    enum class Stage { prepare, execute };
    Stage stage = Stage::prepare;
    PosixError error;
};

// What the started program's standard error is: /dev/null like its other standard
// streams, or ours (where a desktop session collects the output of what it started).
enum class DetachedStandardError { discarded, shared };

// Starts a program detached from this process, the way a desktop opens an application:
// in a new session, standard streams on /dev/null (standard error as asked), no other
// descriptor of ours inherited, default signal handling, and not as our child (so nobody
// here ever waits for it). The environment is ours, with the given variables set on top.
// Returns the new process's number once its program is running.
Expected<pid_t, DetachedLaunchError> launchDetached(const QString& program, const QStringList& arguments,
                                                    const QList<QPair<QString, QString>>& environment = {},
                                                    DetachedStandardError standardError = DetachedStandardError::discarded);

} // namespace kelmar
