#include "query/answer_cache.h"

#include "platform/memory.h"
#include "query/stop_points.h"

// Every store below that a later step, a reader or a kill depends on is an
// atomic store in program order: release keeps each after what it stands on,
// and no compiler merges or elides atomic stores.
namespace {

// One step: a thread may stop after it.
template <class T, class V>
void Put(std::atomic<T>& word, V value) {
    word.store(value, std::memory_order_release);
    BRISEL_STOP_POINT();
}

// A block's last link, cut right before it is freed: a thread that stops
// between the two leaks the block, which the structure no longer names.
template <class T, class V>
void Unlink(std::atomic<T>& word, V value) {
    word.store(value, std::memory_order_release);
}

template <class T>
T Get(const std::atomic<T>& word) {
    return word.load(std::memory_order_relaxed);
}

}  // namespace

void AnswerCache::Store(std::string_view name, bool supported) noexcept {
    Repair();
    Table* table = Get(table_);
    const std::size_t count = Get(table->count);
    const std::size_t at = LowerBound(table->slots, count, name);
    if (at < count && IsFor(Get(table->slots[at]), name)) return;
    if (name.size() != static_cast<std::uint32_t>(name.size())) return;

    if (count == table->capacity) {
        table = Grow(table);
        if (!table) return;
    }
    Put(pending_at_, at);
    Put(pending_count_, count);
    Put(pending_next_, count);
    // A thread that stops between the allocator's return and the entry's
    // record leaks the block; from the record on, the next writer finishes
    // the store.
    auto* const entry = static_cast<Entry*>(AllocateBlock(sizeof(Entry) + name.size()));
    if (!entry) return;
    entry->retired_next = nullptr;
    entry->length = static_cast<std::uint32_t>(name.size());
    entry->supported = supported;
    std::memcpy(entry + 1, name.data(), name.size());
    Put(pending_entry_, entry);
    FinishStore(table, entry);
}

// Every step can be taken again: slot i takes slot i-1's entry, which stays
// where it is until the step after, and only then does the next slot move on.
void AnswerCache::FinishStore(Table* table, Entry* entry) noexcept {
    const std::size_t at = Get(pending_at_);
    const std::size_t count = Get(pending_count_);
    if (Get(table->count) == count) {
        for (std::size_t i = Get(pending_next_); i > at; --i) {
            Put(table->slots[i], Get(table->slots[i - 1]));
            Put(pending_next_, i - 1);
        }
        Put(table->slots[at], entry);
        Put(table->count, count + 1);
    }
    Put(pending_entry_, nullptr);
}

AnswerCache::Table* AnswerCache::Grow(Table* table) noexcept {
    const std::size_t count = Get(table->count);
    const std::size_t capacity = table->capacity == InlineCapacity ? 64 : 2 * table->capacity;
    auto* const larger = static_cast<Table*>(AllocateBlock(sizeof(Table) + capacity * sizeof(std::atomic<Entry*>)));
    if (!larger) return nullptr;
    Put(pending_table_, larger);
    larger->count.store(count, std::memory_order_relaxed);
    larger->capacity = capacity;
    larger->slots = SlotsOf(larger);
    larger->grown_from.store(table == &inline_table_ ? nullptr : table, std::memory_order_relaxed);
    larger->retired_next.store(nullptr, std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) larger->slots[i].store(Get(table->slots[i]), std::memory_order_relaxed);
    // The smaller table is reachable from the larger one from this step on.
    Put(table_, larger);
    Put(pending_table_, nullptr);
    return larger;
}

void AnswerCache::Repair() noexcept {
    if (Table* const larger = Get(pending_table_)) {
        const bool published = larger == Get(table_);
        Unlink(pending_table_, nullptr);
        if (!published) FreeBlock(larger);
        BRISEL_STOP_POINT();
    }
    if (Entry* const entry = Get(pending_entry_)) FinishStore(Get(table_), entry);
    // Retire cut short between setting the table aside and leaving it.
    Table* const table = Get(table_);
    if (table != &inline_table_ && table == Get(retired_tables_)) Put(table_, &inline_table_);
    // Retire cut short between chaining the own places' entries up and
    // emptying them: the chain's first entry is still the first place's.
    if (Get(table_) == &inline_table_ && Get(inline_table_.count) > 0 &&
        Get(retired_entries_) == Get(inline_slots_[0])) {
        Put(inline_table_.count, 0);
    }
}

void AnswerCache::Retire() noexcept {
    Repair();
    Table* const table = Get(table_);
    if (table != &inline_table_) {
        // The own places hold entries of the table that grew from them.
        Put(inline_table_.count, 0);
        table->retired_next.store(Get(retired_tables_), std::memory_order_relaxed);
        Put(retired_tables_, table);
        Put(table_, &inline_table_);
        return;
    }
    const std::size_t count = Get(inline_table_.count);
    if (count == 0) return;
    Entry* chain = Get(retired_entries_);
    for (std::size_t i = count; i-- > 0;) {
        Entry* const entry = Get(inline_slots_[i]);
        entry->retired_next = chain;
        chain = entry;
    }
    Put(retired_entries_, chain);
    Put(inline_table_.count, 0);
}

// Each block leaves the structure one step before it is freed.
void AnswerCache::FreeRetired() noexcept {
    Repair();
    while (Entry* const entry = Get(retired_entries_)) {
        Unlink(retired_entries_, entry->retired_next);
        FreeBlock(entry);
        BRISEL_STOP_POINT();
    }
    while (Table* const table = Get(retired_tables_)) {
        for (std::size_t count; (count = Get(table->count)) > 0;) {
            Entry* const entry = Get(table->slots[count - 1]);
            Unlink(table->count, count - 1);
            FreeBlock(entry);
            BRISEL_STOP_POINT();
        }
        while (Table* const smaller = Get(table->grown_from)) {
            Unlink(table->grown_from, Get(smaller->grown_from));
            FreeBlock(smaller);
            BRISEL_STOP_POINT();
        }
        Unlink(retired_tables_, Get(table->retired_next));
        FreeBlock(table);
        BRISEL_STOP_POINT();
    }
}
