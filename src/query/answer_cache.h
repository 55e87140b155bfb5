#pragma once
// The answers the extension query has computed.
//
// Read with no lock, written under the query lock. A reader may meet a writer
// at any step, and a writer may stop at any instruction, for good (a thread
// killed mid-query): each step of a write is one store of one word, in an
// order that leaves the structure whole after every one of them, and no step
// is a library copy that a kill could leave half done.
//
// - The answers are an open-addressed table of slots, each a key (a hash of
//   the name, 0 for an empty slot) and an entry (the name and its answer). A
//   store fills one empty slot: the entry first, then the key. A reader
//   follows keys from the name's place to the first empty slot and compares
//   the names of the entries whose keys match.
// - The store under way is written down first (its slot, the count before
//   it, then its entry right as the allocator gives it), so that the next
//   writer finishes a store that was cut short, or frees an entry that never
//   reached its slot. Only a stop between the allocator's return and that
//   record leaks the block.
// - A larger table is written down before it is filled, and names the one it
//   grew from, which readers may still hold: that one is kept, and freed
//   with the larger one.
// - Retire takes the answers out of reach of readers that come later (a
//   table of the heap is set aside whole; the cache's own first slots have
//   their entries chained up, then are emptied) and keeps their blocks;
//   FreeRetired frees them once the owner knows that no reader holds any of
//   them. Each block leaves the structure one step before it is freed: a
//   free cut short leaks that block, never frees one twice.
// - Blocks are freed only there: the seed library never retires before
//   unload, the complete one when a context gives way (remembered_contexts.h
//   counts its readers).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class AnswerCache {
public:
    enum class Stored : unsigned char { None, False, True };

    constexpr AnswerCache() = default;
    AnswerCache(const AnswerCache&) = delete;
    AnswerCache& operator=(const AnswerCache&) = delete;

    // The answer stored for `name`. Any thread, no lock; what it reads stays
    // allocated while the owner's rule for FreeRetired holds. A reader that
    // meets a store or a retirement may find nothing for a stored name.
    __attribute__((always_inline)) Stored Find(std::string_view name) const noexcept {
        const Key key = KeyOf(name);
        const Table* const table = table_.load(std::memory_order_acquire);
        const std::size_t mask = table->capacity - 1;
        const Slot* const slots = table->slots;
        for (std::size_t i = key & mask, probes = 0; probes <= mask; i = (i + 1) & mask, ++probes) {
            const Key slot_key = slots[i].key.load(std::memory_order_acquire);
            if (slot_key == key) {
                const Entry* const entry = slots[i].entry.load(std::memory_order_acquire);
                if (entry && IsFor(entry, name)) return entry->supported ? Stored::True : Stored::False;
            } else if (slot_key == 0) {
                break;
            }
        }
        return Stored::None;
    }

    // The rest under the query lock.
    //
    // Stores `supported` for `name` unless an answer is stored already.
    // Without memory it stores nothing; the next query of the name computes
    // the answer again.
    void Store(std::string_view name, bool supported) noexcept;
    // Empties the cache for readers that come later; its blocks wait for
    // FreeRetired.
    void Retire() noexcept;
    // Frees what Retire kept. Only when no reader can hold any of it.
    void FreeRetired() noexcept;
    // Both: empty, as at load. Only when no reader can be inside.
    void Clear() noexcept {
        Retire();
        FreeRetired();
    }

private:
    // The name's bytes follow the entry itself. Written whole before a slot
    // holds it, and never again but for the link of a retired one.
    struct Entry {
        Entry* retired_next;  // readers never read it
        std::uint32_t length;
        bool supported;

        const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
    };

    // A name's hash, a word wide.
    using Key = std::uintptr_t;

    struct Slot {
        std::atomic<Key> key;
        std::atomic<Entry*> entry;
    };

    struct Table {
        std::atomic<std::size_t> count;
        std::size_t capacity;  // a power of two
        Slot* slots;
        std::atomic<Table*> grown_from;    // null, or a smaller table of the heap kept for its readers
        std::atomic<Table*> retired_next;  // set aside by Retire
    };

    static std::uint64_t Word(const char* bytes) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    // A hash of the name's length and its first and last eight bytes, never
    // 0. The names of one list differ there nearly always; where they do
    // not, the entries' names tell them apart.
    static Key KeyOf(std::string_view name) {
        std::uint64_t head = 0, tail = 0;
        if (name.size() >= 8) {
            head = Word(name.data());
            tail = Word(name.data() + name.size() - 8);
        } else {
            for (std::size_t i = 0; i < name.size(); ++i) head |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
        }
        std::uint64_t hash = ((head ^ (tail << 1 | tail >> 63)) + name.size()) * 0x9E3779B97F4A7C15u;
        hash ^= hash >> 29;
        const auto key = static_cast<Key>(hash ^ (sizeof(Key) < sizeof hash ? hash >> 32 : 0));
        return key ? key : 1;
    }

    // Eight bytes at a time, the last eight read where they end.
    static bool IsFor(const Entry* entry, std::string_view name) noexcept {
        if (entry->length != name.size()) return false;
        const char* const kept = entry->Name();
        if (name.size() < 8) return std::memcmp(kept, name.data(), name.size()) == 0;
        for (std::size_t at = 0; at + 8 < name.size(); at += 8) {
            if (Word(kept + at) != Word(name.data() + at)) return false;
        }
        return Word(kept + name.size() - 8) == Word(name.data() + name.size() - 8);
    }

    static Slot* SlotsOf(Table* table) { return reinterpret_cast<Slot*>(table + 1); }

    // What a writer that was cut short left for the next one to finish.
    void Repair() noexcept;
    // A table twice as large holding the same entries, published; null
    // without memory.
    Table* Grow(Table* table) noexcept;
    // Empties the cache's own slots, which own no entry by then.
    void EmptyInlineSlots() noexcept;

    // The first answers' places are the cache's own: a context's first
    // answer costs one allocation, not two. Full before it grows; a table of
    // the heap grows at three quarters.
    static constexpr std::size_t InlineCapacity = 8;
    static constexpr std::size_t FirstHeapCapacity = 64;

    Slot inline_slots_[InlineCapacity] = {};
    Table inline_table_{{0}, InlineCapacity, inline_slots_, {nullptr}, {nullptr}};
    std::atomic<Table*> table_{&inline_table_};

    // The store under way: its slot, one past (0 when none), its entry once
    // allocated, and the count before it.
    std::atomic<std::size_t> pending_slot_{0};
    std::atomic<Entry*> pending_entry_{nullptr};
    std::atomic<std::size_t> pending_count_{0};
    // A larger table being filled, not yet published.
    std::atomic<Table*> pending_table_{nullptr};
    // Whether the own slots are being emptied.
    std::atomic<bool> emptying_inline_{false};

    // What Retire set aside: tables of the heap, each with its entries and
    // the tables it grew from; and entries of the cache's own slots.
    std::atomic<Table*> retired_tables_{nullptr};
    std::atomic<Entry*> retired_entries_{nullptr};
};
