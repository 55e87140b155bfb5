#pragma once
// The library's heap blocks. Null when there is no memory: nothing here
// throws, so no exception ever has to be unwound through the library's frames.
//
// On Windows from the library's own heap (block_heap.h): no lock but the
// query's, which every caller holds (or the unload, when nothing else can
// call), and a freed block stays mapped until ReleaseAllBlocks. The host
// build takes them from operator new, which its tests replace to count and
// fail the library's blocks.

#include <cstddef>

void* AllocateBlock(std::size_t size) noexcept;
void FreeBlock(void* block) noexcept;

// Gives back every block and the pages under them, when no call can reach
// the library any more (FreeLibrary): the unload notification's last step.
void ReleaseAllBlocks() noexcept;
