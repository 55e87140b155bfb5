/*
 * Small requests reuse a freed block of their size class or are carved by moving a span's next
 * address forward; larger ones take the tightest fit among freed large blocks or a new
 * reservation. The size word before each block tells Free which list it belongs to. Regions and
 * large reservations are chained through headers in their own first bytes, and ReleaseAll walks
 * those two chains.
 */
#include "platform/block_heap.h"

#include <atomic>

namespace {

constexpr std::size_t RoundUp(std::size_t value, std::size_t to) { return (value + to - 1) / to * to; }

// The stores before it stay before the store after it, which publishes them:
// a thread stopped between any two instructions has made them in this order.
// Orders the compiler only; the next holder of the query's turn sees them
// through the turn's own hand-over.
inline void Publish() { std::atomic_signal_fence(std::memory_order_release); }

}  // namespace

// The size must not exceed LargestSmallBlock, or the result would index past free_. Sizes 0 to 8
// give class 0, 9 to 24 class 1 (32 - 8 = 24), and 16376 class 10.
unsigned BlockHeap::ClassOf(std::size_t size) noexcept {
    unsigned size_class = 0;
    while ((std::size_t{16} << size_class) - HeaderSize < size) ++size_class;
    return size_class;
}

void* BlockHeap::Allocate(std::size_t size) noexcept {
    return size > LargestSmallBlock ? AllocateLarge(size) : AllocateSmall(ClassOf(size));
}

void* BlockHeap::AllocateSmall(unsigned size_class) noexcept {
    if (FreeBlock* const block = free_[size_class]) {
        free_[size_class] = block->next;
        return block;
    }
    const std::size_t bytes = std::size_t{16} << size_class;
    Span* const span = SpanFor(bytes);
    if (!span) return nullptr;
    const std::uintptr_t at = span->next;
    if (at + bytes > span->committed) {
        // Never reached for the first span, whose committed equals its end. In a region, 16 bytes
        // past the committed edge round up to a 65536-byte step; a failed commit leaves the span
        // unchanged.
        const std::size_t more = RoundUp(at + bytes - span->committed, CommitStep);
        const std::size_t step = more < span->end - span->committed ? more : span->end - span->committed;
        if (!CommitPages(reinterpret_cast<void*>(span->committed), step)) return nullptr;
        Publish();
        span->committed += step;
    }
    void* const block = reinterpret_cast<void*>(at + HeaderSize);
    // Records the class's full capacity, not the size asked for: a request of 10 stores 24, which
    // Free maps back to the same class.
    SizeOf(block) = bytes - HeaderSize;
    Publish();
    span->next = at + bytes;
    return block;
}

BlockHeap::Span* BlockHeap::SpanFor(std::size_t bytes) noexcept {
    // Also the case after ReleaseAll: the first span is then carved from its start again.
    if (!current_) {
        const auto first = reinterpret_cast<std::uintptr_t>(first_span_bytes_);
        first_span_.next = first;
        first_span_.committed = first + FirstSpanSize;
        first_span_.end = first + FirstSpanSize;
        Publish();
        current_ = &first_span_;
    }
    if (current_->end - current_->next >= bytes) return current_;
    // A new region; what the current span has left is not used.
    void* const base = ReservePages(RegionSize);
    if (!base) return nullptr;
    if (!CommitPages(base, CommitStep)) {
        ReleasePages(base);
        return nullptr;
    }
    auto* const region = static_cast<Span*>(base);
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    region->next = start + sizeof(Span);
    region->committed = start + CommitStep;
    region->end = start + RegionSize;
    region->earlier_reservation = regions_;
    Publish();
    // Linked before it becomes current, so a thread stopped in between leaves the region where
    // ReleaseAll finds it.
    regions_ = region;
    Publish();
    current_ = region;
    return region;
}

void* BlockHeap::AllocateLarge(std::size_t size) noexcept {
    // The smallest freed block that is large enough.
    FreeBlock** best = nullptr;
    for (FreeBlock** link = &free_large_; *link; link = &(*link)->next) {
        const std::size_t held = SizeOf(*link);
        if (held >= size && (!best || held < SizeOf(*best))) best = link;
    }
    if (best) {
        FreeBlock* const block = *best;
        *best = block->next;
        return block;
    }
    // Keeps the additions and rounding below from wrapping.
    if (size > ~std::size_t{0} / 2) return nullptr;
    // On 64-bit, 20000 bytes plus the 16-byte header round up to 20480, so the block holds 20464.
    const std::size_t committed = RoundUp(sizeof(LargeHeader) + size, PageSize);
    void* const base = ReservePages(RoundUp(committed, 65536));
    if (!base) return nullptr;
    if (!CommitPages(base, committed)) {
        ReleasePages(base);
        return nullptr;
    }
    auto* const reservation = static_cast<LargeHeader*>(base);
    reservation->size = committed - sizeof(LargeHeader);
    reservation->earlier_reservation = large_;
    Publish();
    large_ = reservation;
    return reservation + 1;
}

void BlockHeap::Free(void* block) noexcept {
    if (!block) return;
    const std::size_t size = SizeOf(block);
    FreeBlock** const list = size > LargestSmallBlock ? &free_large_ : &free_[ClassOf(size)];
    auto* const freed = static_cast<FreeBlock*>(block);
    // The link overwrites the block's first bytes; the size word before them stays valid for
    // reuse.
    freed->next = *list;
    Publish();
    *list = freed;
}

void BlockHeap::ReleaseAll() noexcept {
    Span* region = regions_;
    LargeHeader* large = large_;
    for (FreeBlock*& list : free_) list = nullptr;
    free_large_ = nullptr;
    current_ = nullptr;
    regions_ = nullptr;
    large_ = nullptr;
    while (region) {
        // Read before the release, since the header lies in the pages given back.
        Span* const earlier = region->earlier_reservation;
        ReleasePages(region);
        region = earlier;
    }
    while (large) {
        LargeHeader* const earlier = large->earlier_reservation;
        ReleasePages(large);
        large = earlier;
    }
}
