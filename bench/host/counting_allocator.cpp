/*
 * Replaces the global operator new and delete with malloc and free, adding to two running totals
 * on the way. Frees are not subtracted, so the difference of two SoFar results is what was
 * requested in between, not what is still held.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "scripted_driver.h"

namespace counting {
namespace {

std::atomic<std::size_t> blocks{0};
std::atomic<std::size_t> bytes{0};

void* Allocate(std::size_t size) {
    // The scripted driver's own allocations are the test double's.
    if (!scripted::InsideDriverCall()) {
        blocks.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(size, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which would read as exhaustion here, so a request for zero bytes
    // takes one.
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

}  // namespace

Allocations SoFar() { return {blocks.load(), bytes.load()}; }

}  // namespace counting

void* operator new(std::size_t size) { return counting::Allocate(size); }
void* operator new[](std::size_t size) { return counting::Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
