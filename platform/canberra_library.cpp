/*
 * Loads libcanberra at run time into the CanberraLibrary pointer table. load opens the library,
 * resolves the six functions and returns the loader's words on the first failure. shared() loads
 * once per process and hands out the table, or null, to every caller.
 */
#include "platform/canberra_library.h"

#include "platform/log_categories.h"
#include "platform/system_library.h"

namespace kelmar {
namespace {

constexpr const char* canberraLibrarySoname = "libcanberra.so.0";

} // namespace

Expected<CanberraLibrary, QString> CanberraLibrary::load(const char* soname)
{
    auto library = SystemLibrary::open(soname);
    if (!library)
        return unexpected(library.error());
    CanberraLibrary functions;
    // All six lookups run while the list is built; the loop reports the first one that failed, in
    // list order.
    for (auto resolved : {
             library->resolve(functions.contextCreate, "ca_context_create"),
             library->resolve(functions.contextDestroy, "ca_context_destroy"),
             library->resolve(functions.contextChangeProps, "ca_context_change_props"),
             library->resolve(functions.contextOpen, "ca_context_open"),
             library->resolve(functions.contextCancel, "ca_context_cancel"),
             library->resolve(functions.contextPlay, "ca_context_play"),
         }) {
        if (!resolved)
            return unexpected(resolved.error());
    }
    // Called only after every function resolved, because the stored pointers need the library to
    // stay loaded.
    library->keep();
    return functions;
}

const CanberraLibrary* CanberraLibrary::shared()
{
    // Never destroyed: the sound thread may still use it while the program's statics go.
    static const auto* loaded = [] {
        auto library = load(canberraLibrarySoname);
        if (!library)
            qCWarning(lcPlatform).noquote() << "The sound library could not be loaded, so no sounds are played:"
                                            << library.error();
        // A failed result is stored as well, so the warning appears once and the load is never
        // retried.
        return new Expected<CanberraLibrary, QString>(std::move(library));
    }();
    // Null means no sounds can be played.
    return *loaded ? &**loaded : nullptr;
}

} // namespace kelmar
