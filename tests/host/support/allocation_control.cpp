#include "allocation_control.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "scripted_driver.h"

namespace allocations {
namespace {

std::atomic<std::size_t> counted{0};
std::atomic<std::size_t> countdown{0};  // 0: no failure armed
std::atomic<bool> failed{false};

// Counts this allocation; true when it is the one that must fail.
bool CountAndDecide() {
    if (scripted::InsideDriverCall()) return false;
    counted.fetch_add(1, std::memory_order_relaxed);
    std::size_t left = countdown.load();
    while (left > 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 1) return false;
    failed.store(true);
    return true;
}

void* Allocate(std::size_t size, std::size_t alignment, bool may_throw) {
    void* block = nullptr;
    if (!CountAndDecide()) {
        if (size == 0) size = 1;
        if (alignment <= alignof(std::max_align_t)) {
            block = std::malloc(size);
        } else if (posix_memalign(&block, alignment, size) != 0) {
            block = nullptr;
        }
    }
    if (!block && may_throw) throw std::bad_alloc();
    return block;
}

}  // namespace

std::size_t Count() { return counted.load(); }

void FailNth(std::size_t n) {
    failed.store(false);
    countdown.store(n);
}

void Disarm() { countdown.store(0); }

bool Failed() { return failed.load(); }

}  // namespace allocations

using allocations::Allocate;

constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t size) { return Allocate(size, kPlain, true); }
void* operator new[](std::size_t size) { return Allocate(size, kPlain, true); }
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
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
