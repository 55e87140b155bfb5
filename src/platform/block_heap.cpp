#include "platform/block_heap.h"

namespace {

constexpr std::size_t RoundUp(std::size_t value, std::size_t to) { return (value + to - 1) & ~(to - 1); }

}  // namespace

void* BlockHeap::Allocate(std::size_t size) noexcept {
    if (size > LargestSmallBlock) return AllocateLarge(size);
    unsigned size_class = 0;
    while ((SmallestBlock << size_class) < size) ++size_class;
    return AllocateSmall(size_class);
}

void* BlockHeap::AllocateSmall(unsigned size_class) noexcept {
    if (FreeBlock* const block = free_[size_class]) {
        free_[size_class] = block->next;
        return block;
    }
    const std::size_t size = SmallestBlock << size_class;
    ChunkHeader* chunk = carving_[size_class];
    if (!chunk || chunk->carved + size > ChunkSize) {
        chunk = StartChunk(size_class);
        if (!chunk) return nullptr;
    }
    const std::size_t at = chunk->carved;
    const auto base = reinterpret_cast<std::uintptr_t>(chunk);
    if (at + size > chunk->committed) {
        const std::size_t committed = RoundUp(at + size, PageSize);
        if (!CommitPages(reinterpret_cast<void*>(base + chunk->committed), committed - chunk->committed)) {
            return nullptr;
        }
        chunk->committed = committed;
    }
    chunk->carved = at + size;
    return reinterpret_cast<void*>(base + at);
}

BlockHeap::ChunkHeader* BlockHeap::StartChunk(unsigned size_class) noexcept {
    const std::size_t size = SmallestBlock << size_class;
    const std::size_t committed = RoundUp(HeaderSize + size, PageSize);
    ChunkHeader* chunk;
    if (region_ && region_->chunks_carved < RegionChunks) {
        chunk = reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(region_) +
                                               region_->chunks_carved * ChunkSize);
        if (!CommitPages(chunk, committed)) return nullptr;
        chunk->earlier_reservation = nullptr;
        chunk->chunks_carved = 0;
        // Published: the chunk is this class's from here on.
        region_->chunks_carved += 1;
    } else {
        // A new region, whose first chunk is this one.
        void* const base = ReservePages(RegionSize);
        if (!base) return nullptr;
        if (!CommitPages(base, committed)) {
            ReleasePages(base);
            return nullptr;
        }
        chunk = static_cast<ChunkHeader*>(base);
        chunk->earlier_reservation = reservations_;
        chunk->chunks_carved = 1;
        reservations_ = chunk;
        region_ = chunk;
    }
    chunk->block_size = size;
    chunk->carved = HeaderSize;
    chunk->committed = committed;
    carving_[size_class] = chunk;
    return chunk;
}

void* BlockHeap::AllocateLarge(std::size_t size) noexcept {
    // The smallest freed block that is large enough.
    FreeBlock** best = nullptr;
    for (FreeBlock** link = &free_large_; *link; link = &(*link)->next) {
        const std::size_t held = ChunkOf(*link)->block_size;
        if (held >= size && (!best || held < ChunkOf(*best)->block_size)) best = link;
    }
    if (best) {
        FreeBlock* const block = *best;
        *best = block->next;
        return block;
    }
    if (size > ~std::size_t{0} - HeaderSize - ChunkSize) return nullptr;
    const std::size_t committed = RoundUp(HeaderSize + size, PageSize);
    void* const base = ReservePages(RoundUp(committed, ChunkSize));
    if (!base) return nullptr;
    if (!CommitPages(base, committed)) {
        ReleasePages(base);
        return nullptr;
    }
    auto* const reservation = static_cast<ChunkHeader*>(base);
    reservation->block_size = committed - HeaderSize;
    reservation->earlier_reservation = reservations_;
    reservations_ = reservation;
    return reinterpret_cast<unsigned char*>(base) + HeaderSize;
}

void BlockHeap::Free(void* block) noexcept {
    if (!block) return;
    const std::size_t size = ChunkOf(block)->block_size;
    FreeBlock** list = &free_large_;
    if (size <= LargestSmallBlock) {
        unsigned size_class = 0;
        while ((SmallestBlock << size_class) < size) ++size_class;
        list = &free_[size_class];
    }
    auto* const freed = static_cast<FreeBlock*>(block);
    freed->next = *list;
    *list = freed;
}

void BlockHeap::ReleaseAll() noexcept {
    ChunkHeader* reservation = reservations_;
    *this = BlockHeap();
    while (reservation) {
        ChunkHeader* const earlier = reservation->earlier_reservation;
        ReleasePages(reservation);
        reservation = earlier;
    }
}
