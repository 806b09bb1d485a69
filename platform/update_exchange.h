#pragma once

#include <QString>

namespace kelmar {

// The two files beside an application bundle through which an update exchange of that
// bundle can be seen from outside the update installer:
// the journal ".<Name>.app.kelmar-update.json", which exists from the first step of an
// exchange until it is finished or undone (also across a crash), and the lock
// ".<Name>.app.kelmar-update.lock", which a running install holds exclusively from before
// it ends the application until the exchange has finished or been rolled back.
QString updateExchangeJournalPath(const QString& bundlePath);
QString updateExchangeLockPath(const QString& bundlePath);

// True while either says that an exchange of the bundle is under way. The lock is only
// probed (a shared lock tried once and dropped at once), never waited for.
bool updateExchangeUnderWay(const QString& bundlePath);

// True while a running update installer holds the lock: it ends the application, and
// reopens it itself. A journal without it was left by an installer that is gone; the
// application finishes or undoes that exchange at its next start. Probed like the above.
bool updateInstallerHoldsExchange(const QString& bundlePath);

} // namespace kelmar
