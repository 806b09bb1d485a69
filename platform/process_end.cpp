#include "platform/process_end.h"

#include "platform/keychain.h"
#include "platform/log_categories.h"

#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace kelmar::ProcessEnd {

void waitForBackgroundWork(int exitCode, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    QThreadPool* pool = QThreadPool::globalInstance();
    const bool poolIdle = pool->waitForDone(static_cast<int>(limit.count()));
    // The keyring's calls run on threads of their own (never the global pool): one waiting
    // in a prompt nobody answers would hold what it was given until the process is gone.
    const int keyringCalls = SecretServiceKeychain::waitForCallsToEnd(deadline);
    if (poolIdle && keyringCalls == 0)
        return;
    qCWarning(lcPlatform).nospace() << "The program ends without waiting any longer for " << pool->activeThreadCount()
                                    << " background tasks and " << keyringCalls << " keyring calls still running after "
                                    << limit.count() << " ms";
    std::fflush(nullptr);
    // Ended here, before anything is destroyed: a call left waiting on a thread nobody can
    // stop keeps what it holds owned as it was, rather than having its owners destroyed
    // under it (so nothing of ours is lost for a leak check to report). Whatever else the
    // process holds ends with it.
    ::_exit(exitCode);
}

} // namespace kelmar::ProcessEnd
