#pragma once

#include "platform/expected.h"

#include <QString>

namespace kelmar {

// A shared library opened when it is first needed rather than when the program starts, so
// that a program which never uses it does not pay for loading it and all it depends on.
class SystemLibrary final {
public:
    // Opens the library by its SONAME (such as "libarchive.so.13") from the system's library
    // path. A name holding a "/" is refused: it would be looked up relative to the current
    // folder or at a fixed place, not where the system keeps its libraries. On failure,
    // returns the loader's own words.
    static Expected<SystemLibrary, QString> open(const char* soname);

    SystemLibrary(SystemLibrary&& other) noexcept;
    SystemLibrary& operator=(SystemLibrary&&) = delete;
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;
    // Closes the library unless keep() was called.
    ~SystemLibrary();

    // Looks up one function. A function the library lacks is an error, never a null pointer.
    template <typename Function>
    Expected<void, QString> resolve(Function*& function, const char* name) const
    {
        auto address = symbol(name);
        if (!address)
            return unexpected(address.error());
        function = reinterpret_cast<Function*>(*address);
        return {};
    }

    // Leaves the library loaded for the rest of the process, so that the functions
    // resolved from it stay valid after this object is gone.
    void keep();

private:
    explicit SystemLibrary(void* handle) : handle_(handle) {}
    Expected<void*, QString> symbol(const char* name) const;

    void* handle_ = nullptr;
};

} // namespace kelmar
