#pragma once
// The library's own heap, on pages it reserves itself: no lock of anyone
// else's (the process heap's, a C runtime's) is ever taken while a query
// holds its turn, so a thread killed anywhere cannot leave one held for the
// next query to wait on.
//
// Blocks come in power-of-two size classes from 16 bytes to 16 KB, carved
// from 64 KB chunks of one class each; a larger block has a reservation of
// its own. Pages are committed as the blocks reach them. A freed block goes
// onto its class's free list and is handed out again only from there: no
// page is ever decommitted or given back before ReleaseAll, so a block freed
// while a reader that takes no lock still holds it stays readable memory
// until the library is unloaded (what it reads there may have been reused).
//
// No lock of its own: every caller holds the query's turn, or runs where no
// other call can reach the library (the unload). Each change of the heap's
// state is one store made after everything it publishes is in place, so a
// thread that stops anywhere in Allocate or Free leaves a heap that works
// (at worst one block lost to it until the unload).

#include <cstddef>
#include <cstdint>

// The pages the heap stands on (VirtualAlloc on Windows; the tests' own).
// ReservePages: address space of `size` bytes (a multiple of 64 KB), aligned
// to 64 KB, none of it usable yet; null when there is none. CommitPages:
// makes whole pages of a reservation readable and writable (pages committed
// already keep their bytes), or fails. ReleasePages: gives back a whole
// reservation, by its base.
void* ReservePages(std::size_t size) noexcept;
bool CommitPages(void* first, std::size_t size) noexcept;
void ReleasePages(void* base) noexcept;

class BlockHeap {
public:
    static constexpr std::size_t PageSize = 4096;
    static constexpr std::size_t ChunkSize = 65536;  // Windows' reservation granularity
    static constexpr std::size_t Alignment = 16;     // of every block
    static constexpr std::size_t SmallestBlock = 16;
    static constexpr std::size_t LargestSmallBlock = 16384;
    // Address space reserved at a time for the chunks of the small classes.
    static constexpr std::size_t RegionSize = 16 * ChunkSize;

    constexpr BlockHeap() = default;

    // A block of at least `size` bytes, aligned to 16, or null when no
    // memory can be had. Its bytes are not cleared.
    void* Allocate(std::size_t size) noexcept;
    // Gives back a block that Allocate returned (null: nothing).
    void Free(void* block) noexcept;
    // Gives every reservation back: every block is gone, the heap as new.
    void ReleaseAll() noexcept;

private:
    // At the start of every chunk, and of every large block's reservation.
    // The region's fields are those of its first chunk's header.
    struct ChunkHeader {
        // In the first chunk of a reservation: the reservation made before it.
        ChunkHeader* earlier_reservation;
        // The size of each of the chunk's blocks, or of its large block.
        std::size_t block_size;
        // Offsets in the chunk: where its next block goes, and how far its
        // pages are committed.
        std::size_t carved;
        std::size_t committed;
        // A region's: how many of its chunks are in use.
        std::size_t chunks_carved;
    };
    static constexpr std::size_t HeaderSize = 64;
    static constexpr unsigned SmallClasses = 11;  // 16 B .. 16 KB
    static constexpr std::size_t RegionChunks = RegionSize / ChunkSize;
    static_assert(SmallestBlock << (SmallClasses - 1) == LargestSmallBlock, "classes");
    static_assert(HeaderSize % Alignment == 0 && sizeof(ChunkHeader) <= HeaderSize, "header");
    static_assert(HeaderSize + LargestSmallBlock <= ChunkSize, "a chunk holds a block of each class");

    // A block on a free list holds the next one.
    struct FreeBlock {
        FreeBlock* next;
    };

    void* AllocateSmall(unsigned size_class) noexcept;
    void* AllocateLarge(std::size_t size) noexcept;
    // A chunk for `size_class`, its header written and committed; null
    // without memory.
    ChunkHeader* StartChunk(unsigned size_class) noexcept;

    static ChunkHeader* ChunkOf(const void* block) noexcept {
        return reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(block) & ~(ChunkSize - 1));
    }

    FreeBlock* free_[SmallClasses] = {};
    // Where each class carves its next block.
    ChunkHeader* carving_[SmallClasses] = {};
    // The large blocks freed, any size.
    FreeBlock* free_large_ = nullptr;
    // The region whose unused chunks the classes take next.
    ChunkHeader* region_ = nullptr;
    ChunkHeader* reservations_ = nullptr;
};
