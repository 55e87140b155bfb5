#include "platform/memory.h"

#include <cstdlib>
#include <new>

void* AllocateBlock(std::size_t size) noexcept {
#ifdef _WIN32
    // Straight from the C runtime: the C++ runtime's allocation functions,
    // the nothrow ones included, throw and catch inside this library.
    return std::malloc(size);
#else
    // The host tests replace these to count and fail the library's blocks.
    return ::operator new(size, std::nothrow);
#endif
}

void FreeBlock(void* block) noexcept {
#ifdef _WIN32
    std::free(block);
#else
    ::operator delete(block);
#endif
}
