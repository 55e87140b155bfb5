#pragma once
// The answers the extension query has computed.
//
// Read with no lock, written under the query lock. A reader may meet a writer
// at any step, and a writer may stop at any instruction, for good (a thread
// killed mid-query): each step of a write is one store of one word, in an
// order that leaves the structure whole after every one of them.
//
// - The answers are a table of entry pointers sorted by name; the table's
//   header holds its count, so a reader that loads the table gets a count
//   its table has room for. Insertion shifts the entries after the new one
//   up one slot at a time, from the end, with atomic stores that no compiler
//   turns into a library copy: at every step the counted part is sorted and
//   holds whole entries (one twice, and the last one past the count, until
//   the new one lands; the count moves last).
// - The store under way is written down first (its entry, its place, the
//   next slot to shift), so that the next writer finishes a store that was
//   cut short: every step of the shift can be done again.
// - A larger table is written down before it is filled and names the one it
//   grew from, which readers may still hold: it is kept, and freed with the
//   larger one.
// - Retire takes the answers out of reach of a reader arriving now (a table
//   of the heap is set aside whole, the first answers' places of the cache's
//   own are emptied with their entries chained up) and keeps their blocks;
//   FreeRetired frees them once the owner knows that no reader holds any of
//   them. A free that is cut short leaks the one block it was freeing, never
//   frees one twice.
// - Blocks are freed only there: the seed library never retires before
//   unload, and the complete one retires a context's answers when the
//   context gives way (remembered_contexts.h counts its readers).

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

    // The answer stored for `name`. Any thread, no lock; the entry it reads
    // stays allocated while the owner's rule for FreeRetired holds.
    Stored Find(std::string_view name) const noexcept {
        const Table* const table = table_.load(std::memory_order_acquire);
        const std::size_t count = table->count.load(std::memory_order_acquire);
        const std::size_t at = LowerBound(table->slots, count, name);
        if (at == count) return Stored::None;
        const Entry* const entry = table->slots[at].load(std::memory_order_acquire);
        if (!IsFor(entry, name)) return Stored::None;
        return entry->supported ? Stored::True : Stored::False;
    }

    // The rest under the query lock.
    //
    // Stores `supported` for `name` unless an answer is stored already.
    // Without memory it stores nothing; the next query of the name computes
    // the answer again.
    void Store(std::string_view name, bool supported) noexcept;
    std::size_t Count() const noexcept { return table_.load(std::memory_order_acquire)->count.load(); }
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
    // The name's bytes follow the entry itself. Written whole before a table
    // holds it, and never again but for the link of a retired one.
    struct Entry {
        Entry* retired_next;  // readers never read it
        std::uint32_t length;
        bool supported;

        const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
    };

    struct Table {
        std::atomic<std::size_t> count;
        std::size_t capacity;
        std::atomic<Entry*>* slots;
        std::atomic<Table*> grown_from;    // null, or a smaller table of the heap kept for its readers
        std::atomic<Table*> retired_next;  // set aside by Retire
    };

    // The order of the entries: by length, then byte by byte. Most steps of a
    // search compare two lengths and no bytes.
    static bool Before(const Entry* entry, std::string_view name) noexcept {
        if (entry->length != name.size()) return entry->length < name.size();
        return std::memcmp(entry->Name(), name.data(), name.size()) < 0;
    }

    static bool IsFor(const Entry* entry, std::string_view name) noexcept {
        return entry->length == name.size() && std::memcmp(entry->Name(), name.data(), name.size()) == 0;
    }

    // The first entry that `name` does not come after.
    static std::size_t LowerBound(const std::atomic<Entry*>* slots, std::size_t count, std::string_view name) noexcept {
        std::size_t first = 0;
        while (count > 0) {
            const std::size_t half = count / 2;
            if (Before(slots[first + half].load(std::memory_order_acquire), name)) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return first;
    }

    // A table of the heap: its slots follow it.
    static std::atomic<Entry*>* SlotsOf(Table* table) { return reinterpret_cast<std::atomic<Entry*>*>(table + 1); }

    // What a writer that was cut short left for the next one to finish.
    void Repair() noexcept;
    // Shifts and places the store written down in pending_*, from wherever
    // it stands, and counts it.
    void FinishStore(Table* table, Entry* entry) noexcept;
    // A table twice as large holding the same entries, published; null
    // without memory.
    Table* Grow(Table* table) noexcept;

    // The first answers' places are the cache's own: a context's first
    // answer costs one allocation, not two.
    static constexpr std::size_t InlineCapacity = 8;

    std::atomic<Entry*> inline_slots_[InlineCapacity] = {};
    Table inline_table_{{0}, InlineCapacity, inline_slots_, {nullptr}, {nullptr}};
    std::atomic<Table*> table_{&inline_table_};

    // The store under way: its entry (null when none), its place, the count
    // before it, and the next slot its shift fills.
    std::atomic<Entry*> pending_entry_{nullptr};
    std::atomic<std::size_t> pending_at_{0};
    std::atomic<std::size_t> pending_count_{0};
    std::atomic<std::size_t> pending_next_{0};
    // A larger table being filled, not yet published.
    std::atomic<Table*> pending_table_{nullptr};

    // What Retire set aside: tables of the heap, each with its entries and
    // the tables it grew from; and entries of the cache's own places.
    std::atomic<Table*> retired_tables_{nullptr};
    std::atomic<Entry*> retired_entries_{nullptr};
};
