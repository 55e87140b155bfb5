// The library's heap on Windows (block_heap.cpp), on pages that this test
// gives it: reserved without access, so a block that reaches a page the heap
// did not commit crashes the test; counted, so that what is committed and
// given back shows; and failing on demand.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/block_heap.h"

namespace {

constexpr std::size_t kGranularity = 65536;  // of Windows' reservations

struct Pages {
    std::map<std::uintptr_t, std::size_t> reservations;  // base: size
    std::size_t commits = 0;
    std::size_t releases = 0;
    bool fail_reserve = false;
    bool fail_commit = false;
} pages;

bool InsideAReservation(std::uintptr_t first, std::size_t size) {
    auto after = pages.reservations.upper_bound(first);
    if (after == pages.reservations.begin()) return false;
    const auto& [base, length] = *std::prev(after);
    return first + size <= base + length;
}

}  // namespace

void* ReservePages(std::size_t size) noexcept {
    if (pages.fail_reserve || size % kGranularity != 0) return nullptr;
    // Aligned as Windows aligns reservations: more, then the ends cut off.
    const std::size_t mapped = size + kGranularity;
    void* const start = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t base = (at + kGranularity - 1) & ~(kGranularity - 1);
    if (base > at) munmap(start, base - at);
    if (at + mapped > base + size) munmap(reinterpret_cast<void*>(base + size), at + mapped - base - size);
    pages.reservations[base] = size;
    return reinterpret_cast<void*>(base);
}

bool CommitPages(void* first, std::size_t size) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(first);
    EXPECT_EQ(at % BlockHeap::PageSize, 0u);
    EXPECT_EQ(size % BlockHeap::PageSize, 0u);
    EXPECT_TRUE(InsideAReservation(at, size)) << "a commit outside the heap's reservations";
    if (pages.fail_commit) return false;
    ++pages.commits;
    return mprotect(first, size, PROT_READ | PROT_WRITE) == 0;
}

void ReleasePages(void* base) noexcept {
    const auto found = pages.reservations.find(reinterpret_cast<std::uintptr_t>(base));
    ASSERT_NE(found, pages.reservations.end()) << "a release of no reservation's base";
    munmap(base, found->second);
    pages.reservations.erase(found);
    ++pages.releases;
}

namespace {

class BlockHeapTest : public ::testing::Test {
protected:
    BlockHeapTest() { pages = Pages(); }
    ~BlockHeapTest() override {
        heap.ReleaseAll();
        EXPECT_TRUE(pages.reservations.empty()) << "reservations left after ReleaseAll";
    }

    // Allocates `size` bytes and fills them with a pattern of `tag`.
    unsigned char* Filled(std::size_t size, unsigned char tag) {
        auto* const block = static_cast<unsigned char*>(heap.Allocate(size));
        if (block) std::memset(block, tag, size);
        return block;
    }
    static bool Holds(const unsigned char* block, std::size_t size, unsigned char tag) {
        for (std::size_t i = 0; i < size; ++i) {
            if (block[i] != tag) return false;
        }
        return true;
    }

    BlockHeap heap;
};

struct Held {
    unsigned char* block;
    std::size_t size;
    unsigned char tag;
};

// Every size class, the edges between them and large blocks: each block
// aligned, usable whole (a byte on a page not committed would crash), and
// apart from every other.
TEST_F(BlockHeapTest, BlocksOfEverySizeAreAlignedUsableAndApart) {
    const std::size_t sizes[] = {0,    1,    15,   16,   17,    31,    32,     100,    1000,   4095,
                                 4096, 4097, 8000, 16383, 16384, 16385, 65536, 100000, 1 << 20};
    std::vector<Held> held;
    unsigned char tag = 1;
    for (int round = 0; round < 3; ++round) {
        for (const std::size_t size : sizes) {
            unsigned char* const block = Filled(size, tag);
            ASSERT_NE(block, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % BlockHeap::Alignment, 0u) << size;
            held.push_back({block, size, tag});
            tag = static_cast<unsigned char>(tag % 250 + 1);
        }
    }
    for (const Held& h : held) EXPECT_TRUE(Holds(h.block, h.size, h.tag)) << "a block of " << h.size << " overwritten";
}

// Enough small blocks to fill the first span and more than one region.
TEST_F(BlockHeapTest, ManyBlocksSpanTheFirstSpanAndRegions) {
    std::vector<Held> held;
    std::set<unsigned char*> distinct;
    for (std::size_t i = 0; i < 150000; ++i) {
        const std::size_t size = 8 + i % 3 * 8;  // 16-byte blocks, and some of 24 in 32-byte ones
        unsigned char* const block = Filled(size, static_cast<unsigned char>(i));
        ASSERT_NE(block, nullptr) << i;
        held.push_back({block, size, static_cast<unsigned char>(i)});
        distinct.insert(block);
    }
    EXPECT_EQ(distinct.size(), held.size());
    EXPECT_GT(pages.reservations.size(), 1u) << "the test did not reach a second region";
    for (const Held& h : held) ASSERT_TRUE(Holds(h.block, h.size, h.tag));
}

// A freed block is handed out again for its class, and no block that was
// not given back is.
TEST_F(BlockHeapTest, OnlyFreedBlocksAreHandedOutAgain) {
    void* const first = heap.Allocate(40);
    void* const second = heap.Allocate(40);
    void* const other_class = heap.Allocate(200);
    heap.Free(first);
    EXPECT_EQ(heap.Allocate(56), first) << "a freed block of the class was not reused";
    void* const next = heap.Allocate(33);
    EXPECT_NE(next, first);
    EXPECT_NE(next, second);
    EXPECT_NE(next, other_class);
    heap.Free(nullptr);  // nothing

    // Large blocks: the smallest freed one that is large enough.
    void* const large = heap.Allocate(200000);
    void* const medium = heap.Allocate(40000);
    heap.Free(large);
    heap.Free(medium);
    EXPECT_EQ(heap.Allocate(30000), medium);
    EXPECT_EQ(heap.Allocate(150000), large);
    EXPECT_NE(heap.Allocate(30000), medium);
}

// What FreeBlock gives back stays committed and mapped, readable by a reader
// that still holds it, until ReleaseAll gives every reservation back; the
// heap then starts afresh.
TEST_F(BlockHeapTest, FreedBlocksStayMappedUntilReleaseAll) {
    std::vector<unsigned char*> blocks;
    for (const std::size_t size : {24, 24, 3000, 50000}) blocks.push_back(Filled(size, 0x5A));
    const std::size_t commits = pages.commits;
    for (unsigned char* block : blocks) heap.Free(block);
    EXPECT_EQ(pages.releases, 0u);
    // The free lists' links take the first word; the rest is as it was.
    EXPECT_EQ(blocks[0][sizeof(void*)], 0x5A);
    EXPECT_EQ(blocks[3][49999], 0x5A);
    // Handed out again without a page more.
    for (const std::size_t size : {24, 24, 3000, 50000}) ASSERT_NE(heap.Allocate(size), nullptr);
    EXPECT_EQ(pages.commits, commits);

    const std::size_t reservations = pages.reservations.size();
    heap.ReleaseAll();
    EXPECT_EQ(pages.releases, reservations);
    EXPECT_TRUE(pages.reservations.empty());
    EXPECT_NE(Filled(24, 1), nullptr);
}

// Without pages a block is null and the heap stays as it was: the next
// allocation with pages works, and freed blocks are handed out meanwhile.
// The first blocks come from the heap's own first span, with no system call.
TEST_F(BlockHeapTest, WithoutPagesAllocationsFailAndTheHeapGoesOn) {
    pages.fail_reserve = true;
    std::size_t carved = 0;
    while (heap.Allocate(48) != nullptr) ASSERT_LT(++carved, 1000u) << "the first span never ran out";
    EXPECT_GE(carved, BlockHeap::FirstSpanSize / 64 - 1);
    EXPECT_EQ(pages.commits, 0u);
    pages.fail_reserve = false;

    void* const kept = heap.Allocate(48);
    void* const freed = heap.Allocate(48);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    heap.Free(freed);
    EXPECT_EQ(pages.reservations.size(), 1u);

    pages.fail_commit = true;
    EXPECT_EQ(heap.Allocate(48), freed) << "a freed block needs no page";
    EXPECT_EQ(heap.Allocate(100000), nullptr) << "a large block";
    carved = 0;
    while (heap.Allocate(48) != nullptr) ASSERT_LT(++carved, 100000u) << "the region's first pages never ran out";
    pages.fail_commit = false;
    pages.fail_reserve = true;
    EXPECT_EQ(heap.Allocate(100000), nullptr) << "a large block without a reservation";
    pages.fail_reserve = false;

    for (const std::size_t size : {48, 5000, 100000}) {
        unsigned char* const block = Filled(size, 7);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_NE(static_cast<void*>(block), kept);
    }
}

}  // namespace
