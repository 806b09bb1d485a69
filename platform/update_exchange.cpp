/*
 * Derives the journal and lock paths beside a bundle and probes them once each, without waiting.
 */
#include "platform/update_exchange.h"

#include "platform/file_lock.h"

#include <QFileInfo>

#include <cerrno>

namespace kelmar {
namespace {

QString besideBundle(const QString& bundlePath, const char* suffix)
{
    const QFileInfo bundle(bundlePath);
    // For "/apps/Foo.app" and ".kelmar-update.lock" this gives
    // "/apps/.Foo.app.kelmar-update.lock".
    return bundle.path() + QStringLiteral("/.") + bundle.fileName() + QLatin1String(suffix);
}

} // namespace

QString updateExchangeJournalPath(const QString& bundlePath) { return besideBundle(bundlePath, ".kelmar-update.json"); }

QString updateExchangeLockPath(const QString& bundlePath) { return besideBundle(bundlePath, ".kelmar-update.lock"); }

bool updateExchangeUnderWay(const QString& bundlePath)
{
    return QFileInfo(updateExchangeJournalPath(bundlePath)).exists() || updateInstallerHoldsExchange(bundlePath);
}

bool updateInstallerHoldsExchange(const QString& bundlePath)
{
    const auto probe = FileLock::tryLockShared(updateExchangeLockPath(bundlePath));
    // Only EWOULDBLOCK, meaning the lock is held exclusively elsewhere, counts; a shared lock that
    // succeeds, or any other failure, gives false.
    return !probe && probe.error().code == EWOULDBLOCK;
}

} // namespace kelmar
