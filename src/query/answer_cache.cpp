#include "query/answer_cache.h"

#include "platform/memory.h"
#include "query/stop_points.h"

// Every store below that a later step, a reader or a kill depends on is an
// atomic store in program order: release keeps each after what it stands on,
// and no compiler merges, elides or fuses atomic stores.
namespace {

// One step: a thread may stop after it.
template <class T, class V>
void Put(std::atomic<T>& word, V value) {
    word.store(value, std::memory_order_release);
    BRISEL_STOP_POINT();
}

// A block's last link, cut right before the block is freed.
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
    if (name.size() != static_cast<std::uint32_t>(name.size())) return;
    const Key key = KeyOf(name);
    Table* table = Get(table_);
    std::size_t empty = table->capacity;
    for (std::size_t i = key & (table->capacity - 1), probes = 0; probes < table->capacity;
         i = (i + 1) & (table->capacity - 1), ++probes) {
        const Key slot_key = Get(table->slots[i].key);
        if (slot_key == 0) {
            empty = i;
            break;
        }
        if (slot_key == key && IsFor(Get(table->slots[i].entry), name)) return;
    }
    const std::size_t limit = table == &inline_table_ ? InlineCapacity : table->capacity / 4 * 3;
    if (empty == table->capacity || Get(table->count) + 1 > limit) {
        table = Grow(table);
        if (!table) return;
        empty = key & (table->capacity - 1);
        while (Get(table->slots[empty].key) != 0) empty = (empty + 1) & (table->capacity - 1);
    }
    const std::size_t count = Get(table->count);
    Slot& slot = table->slots[empty];
    Put(pending_entry_, nullptr);
    Put(pending_count_, count);
    Put(pending_slot_, empty + 1);
    // Written down as soon as the allocator gives it, so that the next writer
    // frees it if this one stops before it is in its slot, and finishes the
    // store if it stops after.
    auto* const entry = static_cast<Entry*>(AllocateBlock(sizeof(Entry) + name.size()));
    Put(pending_entry_, entry);
    if (!entry) {
        Put(pending_slot_, 0);
        return;
    }
    entry->retired_next = nullptr;
    entry->length = static_cast<std::uint32_t>(name.size());
    entry->supported = supported;
    std::memcpy(entry + 1, name.data(), name.size());
    Put(slot.entry, entry);
    Put(slot.key, key);
    Put(table->count, count + 1);
    Put(pending_slot_, 0);
}

AnswerCache::Table* AnswerCache::Grow(Table* table) noexcept {
    const std::size_t capacity = table == &inline_table_ ? FirstHeapCapacity : 2 * table->capacity;
    const std::size_t size = sizeof(Table) + capacity * sizeof(Slot);
    auto* const larger = static_cast<Table*>(AllocateBlock(size));
    if (!larger) return nullptr;
    Put(pending_table_, larger);
    // Nothing reads it before it is published.
    std::memset(static_cast<void*>(larger), 0, size);
    larger->capacity = capacity;
    larger->slots = SlotsOf(larger);
    larger->grown_from.store(table == &inline_table_ ? nullptr : table, std::memory_order_relaxed);
    std::size_t count = 0;
    for (std::size_t i = 0; i < table->capacity; ++i) {
        const Key key = Get(table->slots[i].key);
        Entry* const entry = Get(table->slots[i].entry);
        if (!key || !entry) continue;
        std::size_t at = key & (capacity - 1);
        while (Get(larger->slots[at].key) != 0) at = (at + 1) & (capacity - 1);
        larger->slots[at].entry.store(entry, std::memory_order_relaxed);
        larger->slots[at].key.store(key, std::memory_order_relaxed);
        ++count;
    }
    larger->count.store(count, std::memory_order_relaxed);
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
    if (const std::size_t pending = Get(pending_slot_)) {
        Table* const table = Get(table_);
        Slot& slot = table->slots[pending - 1];
        Entry* const entry = Get(pending_entry_);
        if (entry && Get(slot.entry) == entry) {
            if (Get(slot.key) == 0) Put(slot.key, KeyOf(std::string_view(entry->Name(), entry->length)));
            const std::size_t count = Get(pending_count_);
            if (Get(table->count) == count) Put(table->count, count + 1);
        } else if (entry) {
            // Never in its slot.
            Unlink(pending_entry_, nullptr);
            FreeBlock(entry);
            BRISEL_STOP_POINT();
        }
        Put(pending_slot_, 0);
    }
    // Retire cut short between setting a table aside and leaving it.
    Table* const table = Get(table_);
    if (table != &inline_table_ && table == Get(retired_tables_)) Put(table_, &inline_table_);
    // Retire cut short between chaining the own slots' entries up and
    // emptying the slots: the chain still begins with the first of them.
    if (!Get(emptying_inline_) && Get(table_) == &inline_table_) {
        for (const Slot& slot : inline_slots_) {
            if (const Entry* const entry = Get(slot.entry)) {
                if (entry == Get(retired_entries_)) Put(emptying_inline_, true);
                break;
            }
        }
    }
    if (Get(emptying_inline_)) EmptyInlineSlots();
}

void AnswerCache::EmptyInlineSlots() noexcept {
    for (Slot& slot : inline_slots_) {
        Put(slot.key, 0);
        Put(slot.entry, nullptr);
    }
    Put(inline_table_.count, 0);
    Put(emptying_inline_, false);
}

void AnswerCache::Retire() noexcept {
    Repair();
    Table* const table = Get(table_);
    if (table != &inline_table_) {
        // The own slots still name entries of the table that grew from them.
        Put(emptying_inline_, true);
        EmptyInlineSlots();
        table->retired_next.store(Get(retired_tables_), std::memory_order_relaxed);
        Put(retired_tables_, table);
        Put(table_, &inline_table_);
        return;
    }
    Entry* chain = Get(retired_entries_);
    bool any = false;
    for (std::size_t i = InlineCapacity; i-- > 0;) {
        if (Entry* const entry = Get(inline_slots_[i].entry)) {
            entry->retired_next = chain;
            chain = entry;
            any = true;
        }
    }
    if (!any) return;
    Put(retired_entries_, chain);
    Put(emptying_inline_, true);
    EmptyInlineSlots();
}

void AnswerCache::FreeRetired() noexcept {
    Repair();
    while (Entry* const entry = Get(retired_entries_)) {
        Unlink(retired_entries_, entry->retired_next);
        FreeBlock(entry);
        BRISEL_STOP_POINT();
    }
    while (Table* const table = Get(retired_tables_)) {
        for (std::size_t i = 0; i < table->capacity; ++i) {
            if (Entry* const entry = Get(table->slots[i].entry)) {
                Unlink(table->slots[i].entry, nullptr);
                FreeBlock(entry);
                BRISEL_STOP_POINT();
            }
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
