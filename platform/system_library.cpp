/*
 * Owns a dlopen handle, which is closed on destruction unless it was moved from or kept, and
 * resolves symbols from it, returning the loader's message as text on failure.
 */
#include "platform/system_library.h"

#include <cstring>
#include <dlfcn.h>

namespace kelmar {
namespace {

QString lastLoaderError(const char* fallback)
{
    const char* text = ::dlerror();
    return QString::fromLocal8Bit(text ? text : fallback);
}

} // namespace

Expected<SystemLibrary, QString> SystemLibrary::open(const char* soname)
{
    if (!soname || !*soname || std::strchr(soname, '/'))
        return unexpected(QStringLiteral("%1: not a library name").arg(QString::fromLocal8Bit(soname ? soname : "")));
    (void)::dlerror();
    // RTLD_NOW resolves every symbol when the library opens, so a missing dependency fails here
    // rather than at a later call.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return unexpected(lastLoaderError(soname));
    return SystemLibrary(handle);
}

SystemLibrary::SystemLibrary(SystemLibrary&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = nullptr;
}

SystemLibrary::~SystemLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void SystemLibrary::keep()
{
    handle_ = nullptr;
}

Expected<void*, QString> SystemLibrary::symbol(const char* name) const
{
    (void)::dlerror();
    // dlerror() was cleared just before, so the text that lastLoaderError reads belongs to this
    // lookup.
    void* address = ::dlsym(handle_, name);
    if (!address)
        return unexpected(lastLoaderError(name));
    return address;
}

} // namespace kelmar
