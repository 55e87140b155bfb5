#include "platform/memory.h"

#ifdef _WIN32

#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>

#  include "platform/block_heap.h"

void* ReservePages(std::size_t size) noexcept { return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS); }

bool CommitPages(void* first, std::size_t size) noexcept {
    return VirtualAlloc(first, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void ReleasePages(void* base) noexcept { VirtualFree(base, 0, MEM_RELEASE); }

namespace {
// Constant-initialised: usable from the first query on, with no start-up code.
BlockHeap heap;
}  // namespace

void* AllocateBlock(std::size_t size) noexcept { return heap.Allocate(size); }

void FreeBlock(void* block) noexcept { heap.Free(block); }

void ReleaseAllBlocks() noexcept { heap.ReleaseAll(); }

#else

#  include <new>

// The host tests replace these to count and fail the library's blocks.
void* AllocateBlock(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }

void FreeBlock(void* block) noexcept { ::operator delete(block); }

void ReleaseAllBlocks() noexcept {}

#endif
