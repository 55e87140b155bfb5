#pragma once
// Counts what operator new hands out in this program outside the scripted
// driver's calls: the loaded library allocates through it too
// (counting_allocator.cpp replaces it).

#include <cstddef>

namespace counting {

struct Allocations {
    std::size_t blocks;
    std::size_t bytes;  // as requested
};

Allocations SoFar();

}  // namespace counting
