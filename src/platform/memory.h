#pragma once
// The library's heap blocks. Null when there is no memory: nothing here
// throws, so no exception ever has to be unwound through the library's frames
// (a 32-bit process that loaded a shared libgcc first unwinds with tables in
// which the library's frames are not registered, and would terminate).

#include <cstddef>

void* AllocateBlock(std::size_t size) noexcept;
void FreeBlock(void* block) noexcept;
