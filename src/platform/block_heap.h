#pragma once
// The library's own heap: no lock of anyone else's (the process heap's, a C
// runtime's) is ever taken while a query holds its turn, so a thread killed
// anywhere cannot leave one held for the next query to wait on.
//
// Blocks come in power-of-two size classes from 16 bytes to 16 KB, each
// after a word that holds its size. They are carved one after another from a
// first span of 16 KB inside the heap itself, which costs no system call (a
// first query would otherwise pay more for its pages than for its answers),
// then from regions of 1 MB that the heap reserves, committing their pages
// 64 KB at a time as the blocks reach them. A larger block has a reservation
// of its own. A freed block goes onto its class's free list (a large one
// onto the list of large ones) and is handed out again only from there: no
// page is decommitted or given back before ReleaseAll, so a block freed while
// a reader that takes no lock still holds it stays readable memory until the
// library is unloaded (what the reader finds there may have been reused).
//
// No lock of its own: every caller holds the query's turn, or runs where no
// other call can reach the library (the unload). Each change of the heap's
// state is one store made after everything it publishes is in place, so a
// thread that stops anywhere in Allocate or Free leaves a heap that works
// (at worst one block or one reservation lost to it until the unload).

#include <cstddef>
#include <cstdint>

// The pages under the regions (VirtualAlloc on Windows; the tests' own).
// ReservePages: address space of `size` bytes (a multiple of 64 KB), none of
// it usable yet; null when there is none. CommitPages: makes whole pages of
// a reservation readable and writable (pages committed already keep their
// bytes), or fails. ReleasePages: gives back a whole reservation, by its base.
void* ReservePages(std::size_t size) noexcept;
bool CommitPages(void* first, std::size_t size) noexcept;
void ReleasePages(void* base) noexcept;

class BlockHeap {
public:
    static constexpr std::size_t PageSize = 4096;
    static constexpr std::size_t Alignment = 8;  // of every block
    static constexpr std::size_t LargestSmallBlock = 16384 - 8;
    static constexpr std::size_t FirstSpanSize = 16384;
    static constexpr std::size_t RegionSize = 1 << 20;
    static constexpr std::size_t CommitStep = 65536;

    constexpr BlockHeap() = default;
    BlockHeap(const BlockHeap&) = delete;
    BlockHeap& operator=(const BlockHeap&) = delete;

    // A block of at least `size` bytes, aligned to 8, or null when no memory
    // can be had. Its bytes are not cleared.
    void* Allocate(std::size_t size) noexcept;
    // Gives back a block that Allocate returned (null: nothing).
    void Free(void* block) noexcept;
    // Gives every reservation back: every block is gone, the heap as new.
    void ReleaseAll() noexcept;

private:
    // Where blocks are carved: the first span, or a region, whose header
    // this is. Addresses; `committed` up to where the pages are usable.
    struct Span {
        Span* earlier_reservation;  // a region's: the reservation made before it
        std::uintptr_t next;
        std::uintptr_t committed;
        std::uintptr_t end;
    };
    // At the base of a large block's reservation; the block follows.
    struct LargeHeader {
        LargeHeader* earlier_reservation;
        std::size_t size;  // the block's header word
    };
    // Before each block, its size in the last word: 8 bytes, so that blocks
    // stay aligned on 32-bit too.
    static constexpr std::size_t HeaderSize = 8;
    static constexpr unsigned SmallClasses = 11;  // 16 B .. 16 KB, header included
    static_assert((std::size_t{16} << (SmallClasses - 1)) - HeaderSize == LargestSmallBlock, "classes");
    static_assert(sizeof(LargeHeader) % Alignment == 0 && sizeof(Span) % Alignment == 0, "headers");

    // A block on a free list holds the next one.
    struct FreeBlock {
        FreeBlock* next;
    };

    static unsigned ClassOf(std::size_t size) noexcept;
    static std::size_t& SizeOf(void* block) noexcept {
        return *reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(block) - sizeof(std::size_t));
    }
    void* AllocateSmall(unsigned size_class) noexcept;
    void* AllocateLarge(std::size_t size) noexcept;
    // The span to carve `bytes` from, a new region if need be; null without
    // memory.
    Span* SpanFor(std::size_t bytes) noexcept;

    FreeBlock* free_[SmallClasses] = {};
    FreeBlock* free_large_ = nullptr;  // any size
    Span* current_ = nullptr;          // null: the first span is not in use yet
    Span* regions_ = nullptr;
    LargeHeader* large_ = nullptr;
    Span first_span_ = {};
    alignas(Alignment) unsigned char first_span_bytes_[FirstSpanSize] = {};
};
