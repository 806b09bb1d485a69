#include "updates/tool_store.h"

namespace kelmar {

ToolStore& ToolStore::shared()
{
    // Deliberately never destroyed: tasks of the process may use it until exit.
    static ToolStore* const store = new ToolStore;
    return *store;
}

QCoro::Task<void> ToolStore::checkForAppUpdateIfDue()
{
    co_return;
}

} // namespace kelmar
