#pragma once

#include <QString>

namespace kelmar {

// A message a remote service wrote into a refusal for the user to read (Google's error
// message, the account service's error), made fit to show and to log: one line, control
// characters and runs of blanks each made one blank, and at most
// longestRemoteMessage characters, a longer one cut (never inside a character of two
// UTF-16 units) and ended with "…". Whatever the service sends, it can neither fill the
// log nor write lines of its own into it.
inline constexpr qsizetype longestRemoteMessage = 300;
QString remoteMessageLine(QString text);

} // namespace kelmar
