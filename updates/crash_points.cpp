/*
 * Named failure points for tests, chosen through environment variables. A match raises SIGKILL,
 * which cannot be caught, so no cleanup runs before the process dies. Without KELMAR_TEST_BUILD,
 * every function here is an empty body or returns false.
 */
#include "updates/crash_points.h"

#ifdef KELMAR_TEST_BUILD
#include <QString>

#include <csignal>
#endif

namespace kelmar {
namespace {

void crashIfNamed([[maybe_unused]] const char* variable, [[maybe_unused]] const char* name)
{
#ifdef KELMAR_TEST_BUILD
    if (qEnvironmentVariable(variable) == QLatin1String(name))
        ::raise(SIGKILL);
#endif
}

} // namespace

void CrashPoints::reached(const char* name)
{
    crashIfNamed("KELMAR_INSTALLER_CRASH_AFTER", name);
}

void CrashPoints::reachedInToolSwap(const char* name)
{
    crashIfNamed("KELMAR_TOOL_SWAP_CRASH_AFTER", name);
}

bool CrashPoints::failsInToolSwap([[maybe_unused]] const char* name)
{
#ifdef KELMAR_TEST_BUILD
    return qEnvironmentVariable("KELMAR_TOOL_SWAP_FAIL_AT") == QLatin1String(name);
#else
    return false;
#endif
}

} // namespace kelmar
