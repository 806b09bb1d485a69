#pragma once

#include <QString>

namespace kelmar {

// Where the programs' log goes, so that a user (and a bug report) finds it, also when the
// program was started by the watchdog or at login with nowhere to print:
// - to the systemd journal when the session runs one, one entry per message with the
//   program as SYSLOG_IDENTIFIER and the log category as QT_CATEGORY
//   (journalctl --user QT_CATEGORY=kelmar.drive);
// - otherwise to the size-capped LogFile in logFolder() ($XDG_STATE_HOME/kelmar-clipboard);
// - and, as Qt prints it, to standard error too while that is a terminal (or
//   QT_FORCE_STDERR_LOGGING=1 is set), for whoever started the program by hand.
// Only messages of enabled categories arrive (each folder's category logs from "info"
// up; QT_LOGGING_RULES turns on more). What is logged is the callers' care: never a
// secret, a token or copied content.
namespace LogDestination {

// Takes over Qt's message handler for the whole process; call first thing in main().
// `identifier` names the program ("KelmarClipboard"): it must outlive the process.
void install(const char* identifier);

// The folder of the log file: $XDG_STATE_HOME/kelmar-clipboard, ~/.local/state/… by default.
QString logFolder();

} // namespace LogDestination

} // namespace kelmar
