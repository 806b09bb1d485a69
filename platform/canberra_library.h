#pragma once

#include "platform/expected.h"

#include <QString>

#include <canberra.h>

namespace kelmar {

// The functions of libcanberra that event sounds use. The library and the audio libraries
// it depends on are loaded on first use, not at start: most runs play no sound at all.
struct CanberraLibrary final {
    decltype(&ca_context_create) contextCreate = nullptr;
    decltype(&ca_context_destroy) contextDestroy = nullptr;
    decltype(&ca_context_change_props) contextChangeProps = nullptr;
    decltype(&ca_context_open) contextOpen = nullptr;
    decltype(&ca_context_cancel) contextCancel = nullptr;
    decltype(&ca_context_play) contextPlay = nullptr;

    // The system's libcanberra, loaded once for the whole process (from any thread); null
    // when it cannot be loaded, which is logged once.
    static const CanberraLibrary* shared();

    // Loads the library by this SONAME and resolves every function above, or returns the
    // loader's words; shared() names libcanberra's own. Only tests name another.
    static Expected<CanberraLibrary, QString> load(const char* soname);
};

} // namespace kelmar
