/*
 * Replaces global operator new and delete so that tests can count allocations, see how many are
 * still live and make a chosen one fail. Each new goes through Allocate, which counts the request,
 * decides whether it must fail and records the block it hands out; each delete goes through Free,
 * which removes that record before releasing the memory. The state is shared by all threads and
 * held in atomics, without locks.
 */
#include "allocation_control.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "scripted_driver.h"

namespace allocations {
namespace {

std::atomic<std::size_t> counted{0};

// The counted blocks not freed yet, in an open-addressed table that itself
// allocates nothing: a block is found again when it is freed.
constexpr std::size_t kTracked = std::size_t{1} << 18;
std::atomic<void*> live_blocks[kTracked];
std::atomic<std::size_t> live{0};

// Drops the four low bits, which are zero in 16-byte-aligned blocks, then scatters neighbours:
// 0x10 lands in slot 227761 and 0x20 in slot 193378.
std::size_t SlotOf(void* block) { return (reinterpret_cast<std::uintptr_t>(block) >> 4) * 2654435761u % kTracked; }

void* const kFreed = reinterpret_cast<void*>(1);  // a slot whose block was freed, reusable

// Linear probing from the block's home slot. The exchange claims a slot atomically, so a thread
// that loses the race for it moves on to the next.
void Track(void* block) {
    for (std::size_t slot = SlotOf(block);; slot = (slot + 1) % kTracked) {
        void* expected = live_blocks[slot].load();
        if ((expected == nullptr || expected == kFreed) && live_blocks[slot].compare_exchange_strong(expected, block)) {
            break;
        }
    }
    live.fetch_add(1);
}

void Untrack(void* block) {
    if (!block) return;
    for (std::size_t slot = SlotOf(block), probes = 0; probes < kTracked; slot = (slot + 1) % kTracked, ++probes) {
        void* expected = block;
        // Leaves kFreed rather than null: a null would end the probe early for blocks stored
        // further along the same run.
        if (live_blocks[slot].compare_exchange_strong(expected, kFreed)) {
            live.fetch_sub(1);
            return;
        }
        // The failed exchange has put the slot's real content into `expected`.
        if (!expected) return;  // never tracked: the driver's, or allocated before counting
    }
}
std::atomic<std::size_t> countdown{0};  // 0: no failure armed
std::atomic<bool> failed{false};

// Counts this allocation; true when it is the one that must fail.
bool CountAndDecide() {
    if (scripted::InsideDriverCall()) return false;
    counted.fetch_add(1, std::memory_order_relaxed);
    std::size_t left = countdown.load();
    // After the exchange succeeds, `left` still holds the value before the decrement. After
    // FailNth(3), three allocations see 3, 2 and 1; the one that sees 1 fails, and later ones find
    // 0 and pass.
    while (left > 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 1) return false;
    failed.store(true);
    return true;
}

void* Allocate(std::size_t size, std::size_t alignment, bool may_throw) {
    void* block = nullptr;
    const bool counted_here = !scripted::InsideDriverCall();
    if (!CountAndDecide()) {
        // malloc(0) may return null, which would pass for a failed allocation.
        if (size == 0) size = 1;
        if (alignment <= alignof(std::max_align_t)) {
            block = std::malloc(size);
        } else if (posix_memalign(&block, alignment, size) != 0) {
            block = nullptr;
        }
        if (block && counted_here) Track(block);
    }
    if (!block && may_throw) throw std::bad_alloc();
    return block;
}

}  // namespace

std::size_t Count() { return counted.load(); }

std::size_t Live() { return live.load(); }

void Free(void* block) {
    // Must come before the free: afterwards another thread could be given the same address and
    // track it, and this call would remove that record.
    Untrack(block);
    std::free(block);
}

void FailNth(std::size_t n) {
    // Cleared before arming, so a failure on another thread right after the countdown is set is
    // not erased.
    failed.store(false);
    countdown.store(n);
}

void Disarm() { countdown.store(0); }

bool Failed() { return failed.load(); }

}  // namespace allocations

using allocations::Allocate;
using allocations::Free;

constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t size) { return Allocate(size, kPlain, true); }
void* operator new[](std::size_t size) { return Allocate(size, kPlain, true); }
// The nothrow forms pass false and return null on failure, since an exception leaving a noexcept
// function would terminate the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain, false); }
void* operator new(std::size_t size, std::align_val_t al) { return Allocate(size, static_cast<std::size_t>(al), true); }
void* operator new[](std::size_t size, std::align_val_t al) {
    return Allocate(size, static_cast<std::size_t>(al), true);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(al), false);
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(al), false);
}

// Every form of delete, so none falls back to a runtime's own pairing checks.
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
// The alignment is not needed: free also accepts blocks from posix_memalign.
void operator delete(void* block, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Free(block); }
