// Replaces free() and realloc() of the C library for the program that links this file
// (see freed_memory_wipe.h). It is kept out of the library's unity batches
// (platform/CMakeLists.txt), so only a program that calls FreedMemoryWipe::isOn() links it.
#include "platform/freed_memory_wipe.h"

#include <malloc.h>
#include <string.h>

#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define KELMAR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELMAR_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef KELMAR_ADDRESS_SANITIZER

// AddressSanitizer replaces the allocator itself; it fills each freed block (all of it)
// when asked. Options given in the environment come after these and may add to them.
extern "C" const char* __asan_default_options()
{
    return "max_free_fill_size=2147483647:free_fill_byte=0";
}

#else

// glibc's own allocator, under the names it exports for a replacement to call.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

// A block glibc mapped on its own (a large one) goes back to the kernel whole when
// freed, so nothing of it stays in the process: its chunk header (the word before the
// block) carries the IS_MMAPPED bit.
bool isMappedOnItsOwn(void* block)
{
    std::size_t header = 0;
    std::memcpy(&header, static_cast<char*>(block) - sizeof header, sizeof header);
    return (header & 0x2) != 0;
}

void wipe(void* block)
{
    if (!isMappedOnItsOwn(block))
        explicit_bzero(block, malloc_usable_size(block));
}

} // namespace

extern "C" void free(void* block)
{
    if (block)
        wipe(block);
    __libc_free(block);
}

// glibc's realloc frees the old block itself, or the part cut off a shrunk one, without
// passing through free(): a block that must move is moved here and its old place wiped.
extern "C" void* realloc(void* block, std::size_t size)
{
    if (!block)
        return __libc_malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // Mapped blocks are moved by the kernel (mremap), which leaves no copy behind.
    if (isMappedOnItsOwn(block))
        return __libc_realloc(block, size);
    const std::size_t usable = malloc_usable_size(block);
    if (size <= usable)
        return block; // it fits where it is: never cut, so no tail is freed unwiped
    void* moved = __libc_malloc(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, usable);
    free(block);
    return moved;
}

#endif

namespace kelmar::FreedMemoryWipe {

bool isOn()
{
    return true;
}

} // namespace kelmar::FreedMemoryWipe
