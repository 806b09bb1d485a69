/*
 * Kills the process with SIGKILL when a test build reaches the point named by
 * KELMAR_INSTALLER_CRASH_AFTER; other builds compile the body away.
 */
#include "installer/crash_points.h"

#ifdef KELMAR_TEST_BUILD
#include <QString>

#include <csignal>
#include <cstring>
#endif

namespace kelmar {

void CrashPoints::reached([[maybe_unused]] const char* name)
{
#ifdef KELMAR_TEST_BUILD
    if (qEnvironmentVariable("KELMAR_INSTALLER_CRASH_AFTER") == QLatin1String(name))
        ::raise(SIGKILL);
#endif
}

} // namespace kelmar
